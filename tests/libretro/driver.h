#pragma once
// The game the core's tests play through a front end: a script of the
// gamepad's buttons turned into the RetroPad's, tick by tick, and the
// pointer on the switch button at its end.
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>

#include "cabinet/headless.h"
#include "libretro/frontend.h"
#include "script/script.h"

namespace testfe {

// Two coins, a one-player game with moves, shots and the shield, both view
// toggles, the switch screen opened from the pad (one setting changed,
// closed), two players asked for, a machine reset, then the switch button
// clicked with the pointer.
inline constexpr const char* gameScript =
    "60 pad Back down\n63 pad Back up\n70 pad Back down\n73 pad Back up\n"
    "90 pad Start down\n94 pad Start up\n"
    "130 pad Left down\n140 pad A down\n143 pad A up\n170 pad Left up\n"
    "175 axis X 1\n176 pad A down\n178 pad A up\n210 axis X 0\n"
    "230 pad B down\n240 pad B up\n"
    "260 pad RB down\n262 pad RB up\n300 pad LB down\n302 pad LB up\n320 pad RB down\n322 pad RB up\n"
    "350 pad LS down\n352 pad LS up\n"
    "360 pad Down down\n362 pad Down up\n366 pad Down down\n368 pad Down up\n372 pad A down\n374 pad A up\n"
    "390 pad B down\n392 pad B up\n"
    "400 pad X down\n402 pad X up\n"
    "420 pad RS down\n422 pad RS up\n";
inline constexpr std::int64_t gameTicks = 480;

// The pointer on the switch button of the landscape canvas, and its click,
// for the runner on its 1278 x 720 screen (three screen pixels a canvas pixel).
inline constexpr std::int64_t pointTick = 440, clickTick = 441;
inline constexpr std::int64_t pointX = 50, pointY = 228;
inline const std::string runnerPointer = "440 mouse 151 685\n441 click\n";

// The gamepad's buttons as the RetroPad's, by position; the switch screen,
// on the left stick's click, is also on the top face button, which a
// front end's default keyboard reaches (the stick clicks have no key).
inline constexpr std::array<std::pair<cabinet::Pad, unsigned>, 13> padToRetro{{
    {cabinet::Pad::A, RETRO_DEVICE_ID_JOYPAD_B},         {cabinet::Pad::B, RETRO_DEVICE_ID_JOYPAD_A},
    {cabinet::Pad::X, RETRO_DEVICE_ID_JOYPAD_Y},         {cabinet::Pad::LS, RETRO_DEVICE_ID_JOYPAD_X},
    {cabinet::Pad::Back, RETRO_DEVICE_ID_JOYPAD_SELECT}, {cabinet::Pad::Start, RETRO_DEVICE_ID_JOYPAD_START},
    {cabinet::Pad::LB, RETRO_DEVICE_ID_JOYPAD_L},        {cabinet::Pad::RB, RETRO_DEVICE_ID_JOYPAD_R},
    {cabinet::Pad::RS, RETRO_DEVICE_ID_JOYPAD_R3},
    {cabinet::Pad::Up, RETRO_DEVICE_ID_JOYPAD_UP},       {cabinet::Pad::Down, RETRO_DEVICE_ID_JOYPAD_DOWN},
    {cabinet::Pad::Left, RETRO_DEVICE_ID_JOYPAD_LEFT},   {cabinet::Pad::Right, RETRO_DEVICE_ID_JOYPAD_RIGHT},
}};

// A pointer coordinate (-0x7FFF..0x7FFF) at the middle of canvas pixel v of size.
inline std::int16_t pointerAt(std::int64_t v, std::int64_t size) {
    return static_cast<std::int16_t>(std::lround((static_cast<double>(v) + 0.5) * 65535.0 / static_cast<double>(size)) - 32767);
}

// Drives a front end's controls from the script, tick by tick; with point,
// the pointer also goes to the switch button and clicks it (gameScript's
// end, as runnerPointer has it for the runner).
class Driver {
public:
    explicit Driver(const char* script, bool point = true) : player(script::Parse(script).Events), point(point) {}

    void Tick(testfe::Frontend& fe, std::int64_t t) {
        const cabinet::Input& in = player.At(t);
        const cabinet::Gamepad& g = in.Pads[0];
        for (const auto& [pad, id] : padToRetro) fe.Pad[id] = in.NumPads > 0 && g.held(pad);
        fe.StickX = static_cast<std::int16_t>(g.X * 32767);
        fe.StickY = static_cast<std::int16_t>(g.Y * 32767);
        const bool pointed = point && t >= pointTick;
        fe.PointerX = pointed ? pointerAt(pointX, 426) : 0;
        fe.PointerY = pointed ? pointerAt(pointY, 240) : 0;
        fe.PointerPressed = point && t == clickTick;
        fe.run();
    }
    void Run(testfe::Frontend& fe, std::int64_t from, std::int64_t to) {
        for (std::int64_t t = from; t < to; t++) Tick(fe, t);
    }
    // Takes the script's ticks before t without running them: for a run
    // that goes on from a state taken at t.
    void Skip(std::int64_t t) {
        for (std::int64_t i = 0; i < t; i++) (void)player.At(i);
    }

private:
    script::Player player;
    bool point;
};

}  // namespace testfe
