#include "cabinet/gameinput.h"

#include "board/io.h"
#include "cabinet/controls.h"

namespace cabinet {

std::uint8_t GameInput::Byte(const Input& in, const PadState& ps) {
    // The In0 bits of the controls down in this tick. A key tapped and let
    // go between two ticks counts as held for the next one: the program
    // reads its controls once a frame and would never see the tap otherwise.
    std::uint8_t held = 0;
    // Left wins when both directions are asked for.
    const Bindings& k = *Binds;
    if (k.On(in, Action::Left) || ps.GoLeft) {
        held |= board::InLeft;
    } else if (k.On(in, Action::Right) || ps.GoRight) {
        held |= board::InRight;
    }
    if (k.On(in, Action::Fire) || ps.Fire) held |= board::InFire;
    if (k.On(in, Action::Shield) || ps.Shield) held |= board::InShield;
    if (k.On(in, Action::Start1) || ps.Start1) held |= board::InStart1;
    if (k.On(in, Action::Start2) || ps.Start2) held |= board::InStart2;
    if (k.Pressed(in, Action::Coin) || ps.InsertCoin) Coin = coinTicks;
    if (Coin > 0) {
        Coin--;
        held |= board::InCoin;
    }
    return board::Press(board::InReleased, held);
}

}  // namespace cabinet
