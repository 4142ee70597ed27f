// A cabinet's picture: the screen that is up, the game's picture as it shows
// it (a screenshot takes it then), and the cabinet's own messages over it.
#include "cabinet/inside.h"

namespace cabinet {

video::Image& Cabinet::Inside::gameCanvas() {
    if (view == View::Classic) return screens.Classic(ahead.Shown(b), gfx);
    return screens.Landscape(ahead.Shown(b), gfx, plus, tr, dip, pointer.Hover);
}

Picture Cabinet::Inside::draw(std::int64_t W, std::int64_t H) {
    video::Image* cv = nullptr;
    if (controls.Open) {
        cv = &screens.Controls(controls, binds);
    } else if (overlay.HelpOpen()) {
        cv = &screens.Help(binds);
    } else if (dip.Open) {
        cv = &screens.Dips(dip, frames);
    } else {
        cv = &gameCanvas();
    }
    if (shotWanted) {
        shotWanted = false;
        kept.PostScreenshot(*cv);
    }
    const std::string_view banner = overlay.HelpOpen() || controls.Open ? ""
                                    : rewinding        ? "REWIND"
                                    : fast             ? "FAST FORWARD"
                                    : player.Paused    ? "PAUSED"
                                                       : "";
    // A banner or a toast may cover part of the landscape frame's panels.
    if (overlay.Cover(*cv, banner)) screens.Covered(*cv);
    const Picture p = Fit(*cv, W, H, style);
    pointer.Placed(p);
    return p;
}

}  // namespace cabinet
