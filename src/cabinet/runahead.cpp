#include "cabinet/runahead.h"

namespace cabinet {

void RunAhead::Run(const board::Board& real, const GameInput& input, const Input& in, const PadState& ps) {
    current = false;
    if (Frames <= 0) return;
    copy = real;
    GameInput next = input;  // the coin pulse and the pads' memory go on in the copy only
    Input held = in;
    held.Pressed = {};
    PadState heldPad = ps;
    heldPad.InsertCoin = false;
    for (std::int64_t i = 0; i < Frames; i++) {
        copy.In0 = next.Byte(held, heldPad);
        copy.RunFrameUnheard();
    }
    current = true;
}

}  // namespace cabinet
