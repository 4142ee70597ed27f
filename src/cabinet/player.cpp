/*
 * Reports a pause press once, over all pads, and changes slot, volume and mute, returning each
 * change's toast.
 */
#include "cabinet/player.h"

#include <algorithm>

#include "cabinet/bindings.h"

namespace cabinet {

bool Player::GuidePushed(const Input& in, const Bindings& binds) {
    bool guide = false;
    for (std::size_t i = 0; i < std::min(in.NumPads, in.Pads.size()); i++)
        guide = guide || binds.PadOn(in.Pads[i], Action::Pause);
    // One combined level: a second pad pressing while the first holds is no new push.
    const bool pushed = guide && !prevGuide;
    prevGuide = guide;
    return pushed;
}

std::string Player::NextSlot() {
    // Slots count from 1: 3 becomes 4, 4 wraps to 1.
    Slot = Slot % stateSlots + 1;
    return "SLOT " + std::to_string(Slot);
}

std::string Player::ToggleMute() {
    Muted = !Muted;
    return Muted ? "SOUND OFF" : "VOLUME " + std::to_string(Volume) + "%";
}

std::string Player::StepVolume(std::int64_t d) {
    Volume = std::clamp<std::int64_t>(Volume + d, 0, 100);
    Muted = false;
    return "VOLUME " + std::to_string(Volume) + "%";
}

}  // namespace cabinet
