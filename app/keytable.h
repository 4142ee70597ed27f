#pragma once
// A host's keyboard as the cabinet's keys. Each host names a key's position
// its own way (Windows by scan code, the browser by KeyboardEvent.code); the
// cabinet's keys are USB usage codes, the same on every platform, so that
// the controls table applies as it is. A host writes its names beside the
// usage codes, in its own order, and MakeKeyTable turns them into a table
// checked while the program is built.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "cabinet/controls.h"
#include "cabinet/platform.h"

namespace app {

// A key's name on the host, beside its usage code, as a host writes them.
template <class Name>
struct KeyUsage {
    Name Code;
    std::uint8_t Usage;
};

// A key's name on the host and the cabinet's key.
template <class Name>
struct HostKey {
    Name Code;
    cabinet::Key K;
};

// What is wrong with a host's key table.
enum class KeyTableFault : std::uint8_t {
    None,
    NameTwice,         // one name for two keys
    KeyTwice,          // one key at two places: either would hold it
    ControlKeyMissing  // a key a control uses that the host cannot press
};

template <class Name>
[[nodiscard]] constexpr KeyTableFault FaultOf(std::span<const HostKey<Name>> t) {
    for (std::size_t i = 0; i < t.size(); i++) {
        for (std::size_t j = i + 1; j < t.size(); j++) {
            if (t[i].Code == t[j].Code) return KeyTableFault::NameTwice;
            if (t[i].K == t[j].K) return KeyTableFault::KeyTwice;
        }
    }
    for (const cabinet::Control& c : cabinet::Controls) {
        for (const cabinet::Key k : c.Keys) {
            if (k == cabinet::Key::None) continue;
            bool found = false;
            for (const HostKey<Name>& m : t) found = found || m.K == k;
            if (!found) return KeyTableFault::ControlKeyMissing;
        }
    }
    return KeyTableFault::None;
}

namespace detail {
// Not constexpr: reached while a host's table is built, it stops the build.
inline void keyTableFault() {}
}  // namespace detail

// The host's table of keys from its names and usage codes; a table with a
// fault (FaultOf) does not build.
template <class Name, std::size_t N>
consteval std::array<HostKey<Name>, N> MakeKeyTable(const KeyUsage<Name> (&usages)[N]) {
    std::array<HostKey<Name>, N> t{};
    for (std::size_t i = 0; i < N; i++) t[i] = {usages[i].Code, static_cast<cabinet::Key>(usages[i].Usage)};
    if (FaultOf<Name>(t) != KeyTableFault::None) detail::keyTableFault();
    return t;
}

// The key of that name on the host, if the table has one.
template <class Name>
[[nodiscard]] constexpr std::optional<cabinet::Key> KeyNamed(std::span<const HostKey<Name>> t, const Name& code) {
    for (const HostKey<Name>& m : t)
        if (m.Code == code) return m.K;
    return std::nullopt;
}

}  // namespace app
