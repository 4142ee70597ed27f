#include "cabinet/gameinput.h"

#include "board/io.h"

namespace cabinet {

std::uint8_t GameInput::Byte(const Input& in, const PadState& ps) {
    // The In0 bits of the controls down in this tick. A key tapped and let
    // go between two ticks counts as held for the next one: the program
    // reads its controls once a frame and would never see the tap otherwise.
    std::uint8_t held = 0;
    // Left wins when both directions are asked for.
    if (in.on(Key::Left) || ps.Left) {
        held |= board::InLeft;
    } else if (in.on(Key::Right) || ps.Right) {
        held |= board::InRight;
    }
    if (in.on(Key::Z) || in.on(Key::Space) || in.on(Key::LCtrl) || ps.Fire) held |= board::InFire;
    if (in.on(Key::X) || in.on(Key::LAlt) || in.on(Key::Down) || ps.Shield || ps.Down) held |= board::InShield;
    if (in.on(Key::Num1) || ps.Start1) held |= board::InStart1;
    if (in.on(Key::Num2) || ps.Start2) held |= board::InStart2;
    if (in.pressed(Key::Num5) || ps.InsertCoin) Coin = coinTicks;
    if (Coin > 0) {
        Coin--;
        held |= board::InCoin;
    }
    return board::Press(board::InReleased, held);
}

}  // namespace cabinet
