#pragma once
// The cabinet's canvases and what is composed on them: the classic portrait
// picture, the landscape frame with its side panels and DIP button, the DIP
// screen and the help. Allocated once; a draw only writes pixels.
#include <cstdint>

#include "board/board.h"
#include "cabinet/bindings.h"
#include "cabinet/controlscreen.h"
#include "dipui/dipui.h"
#include "stats/stats.h"
#include "video/image.h"

namespace cabinet {

// The DIP button of the landscape view, in landscape canvas pixels.
inline constexpr dipui::Rect dipButton{3, 221, 102, 16};

class Screens {
public:
    Screens();

    // The portrait picture, as the cabinet's monitor showed it.
    video::Image& Classic(const board::Board& b, const board::Gfx& g);
    // The landscape frame: the field, the score rows and, with plus, the
    // statistics in the side panels, and the DIP button (lit when hover).
    video::Image& Landscape(const board::Board& b, const board::Gfx& g, bool plus, const stats::Tracker& tr,
                            const dipui::Screen& dip, bool hover);
    video::Image& Dips(dipui::Screen& dip, std::int64_t frames);
    video::Image& Help(const Bindings& binds);
    video::Image& Controls(const ControlScreen& s, const Bindings& binds);
    // Something was drawn over img: if it is the landscape frame, its panels
    // are drawn again next time.
    void Covered(const video::Image& img);

private:
    video::Image raw, up, dipImg, land, helpImg;
    // What land's side panels were last drawn from. A landscape draw redraws
    // them only when this changes; anything drawn over land clears it.
    struct landPanels {
        bool Drawn = false;
        bool Plus = false, Defaults = false, Hover = false;
        stats::Shown Stats;
        friend bool operator==(const landPanels&, const landPanels&) = default;
    };
    landPanels panels;
};

}  // namespace cabinet
