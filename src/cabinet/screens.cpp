/*
 * Draws each of the cabinet's views onto a canvas kept in the object and returns a reference to
 * it, so a picture holds until the next draw that uses the same canvas. The landscape view keeps
 * its side panels from draw to draw and relies on Covered being called after anything else is
 * drawn over it.
 */
#include "cabinet/screens.h"

#include "cabinet/overlay.h"
#include "video/video.h"

namespace cabinet {

Screens::Screens()
    : raw(video::NewImage(256, 208)),
      up(video::NewImage(208, 256)),
      dipImg(video::NewImage(384, 216)),
      land(video::NewImage(426, 240)),
      helpImg(video::NewImage(426, 240)) {}

video::Image& Screens::Classic(const board::Board& b, const board::Gfx& g) {
    b.Render(g, raw);
    board::Rotate(raw, up);
    return up;
}

video::Image& Screens::Landscape(const board::Board& b, const board::Gfx& g, bool plus, const stats::Tracker& tr,
                                 const dipui::Screen& dip, bool hover) {
    // The panels change seldom: their pixels stay in land from one draw to
    // the next, and the game's picture is drawn around them.
    const landPanels now{true, plus, dip.AtDefaults(), hover, stats::PanelsShow(tr)};
    // A default panels has Drawn false while now has it true, so the first draw, and the first
    // after Covered, differ here.
    if (now != panels) {
        video::Panels(land);
        if (plus) stats::DrawPanels(land, tr);
        dip.DrawButton(land, dipButton, hover, tr.Active);
        panels = now;
    }
    board::RenderLandscape(b, g, land);
    return land;
}

video::Image& Screens::Dips(dipui::Screen& dip, std::int64_t frames) {
    dip.Draw(dipImg, frames);
    return dipImg;
}

video::Image& Screens::Help(const Bindings& binds) {
    DrawHelp(helpImg, binds);
    return helpImg;
}

// Shares helpImg with Help, so either call overwrites the other's picture.
video::Image& Screens::Controls(const ControlScreen& s, const Bindings& binds) {
    DrawControls(helpImg, s, binds);
    return helpImg;
}

void Screens::Covered(const video::Image& img) {
    if (&img == &land) panels = {};
}

}  // namespace cabinet
