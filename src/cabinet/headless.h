#pragma once
// The cabinet without a window: one that only records what it was asked.
// The headless runs, the tests and the libretro core (whose front end owns
// the real window) hand it to Update.
#include "cabinet/outcome.h"
#include "cabinet/platform.h"

namespace cabinet {

class HeadlessWindow final : public Window {
public:
    bool Full = false;
    bool CursorVisible = true;
    bool FullScreen() const override { return Full; }
    Outcome SetFullScreen(bool on) override {
        Full = on;
        return {};
    }
    void SetCursorVisible(bool v) override { CursorVisible = v; }
};

}  // namespace cabinet
