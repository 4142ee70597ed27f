#pragma once
// The player's conveniences that are plain settings and toggles: pause, the
// save-state slot, the volume and mute. (Rewind keeps its history in Rewind;
// saving and loading slots go through the kept files.)
#include <cstdint>
#include <string>

#include "cabinet/platform.h"

namespace cabinet {

class Bindings;

// Save-state slots, numbered from 1.
inline constexpr std::int64_t stateSlots = 4;
// Steps of the volume, in percent.
inline constexpr std::int64_t volumeStep = 10;
// Frames run per tick while fast-forward is held.
inline constexpr std::int64_t fastFrames = 8;

struct Player {
    bool Paused = false;
    std::int64_t Slot = 1;       // of F5 and F9
    std::int64_t Volume = 100;   // percent
    bool Muted = false;

    // Whether a button of the pause (the guide button, unless the player chose
    // another) went down on a gamepad in this tick.
    bool GuidePushed(const Input& in, const Bindings& binds);
    void TogglePause() { Paused = !Paused; }
    // The volume (percent, 0-100) and the mute as the settings keep them.
    void SetVolume(std::int64_t percent, bool muted) {
        Volume = percent;
        Muted = muted;
    }
    // The next slot, round; returns the toast that says so.
    std::string NextSlot();
    // Mutes or unmutes; returns the toast.
    std::string ToggleMute();
    // Moves the volume by d percent within 0-100 and unmutes; returns the toast.
    std::string StepVolume(std::int64_t d);
    // What the samples are multiplied by.
    float Gain() const { return Muted ? 0.0f : static_cast<float>(Volume) / 100.0f; }

private:
    bool prevGuide = false;  // a gamepad's guide button at the last tick
};

}  // namespace cabinet
