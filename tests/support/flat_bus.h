#pragma once
// The processor alone on a flat 64 KB of memory, for its tests, its
// benchmarks and the CP/M harness: every address is RAM, IN reads a table of
// 256 port values (0xFF until set) and OUT is dropped. A traced bus also
// records every access in order with the cycle count the processor showed
// at that moment; the plain one costs nothing for it, so that a benchmark
// measures the processor and not the bus. Final, so that StepOn inlines it.
#include <array>
#include <cstdint>
#include <ostream>
#include <vector>

#include "i8085/i8085.h"

namespace testbus {

enum class Kind : std::uint8_t { None, Read, Write, In, Out };

struct Access {
    Kind K = Kind::None;
    std::uint16_t Addr = 0;  // the port for In and Out
    std::uint8_t V = 0;
    bool operator==(const Access&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Access& a) {
    static const char* const names[] = {"-", "R", "W", "I", "O"};
    return os << names[static_cast<int>(a.K)] << ' ' << std::hex << a.Addr << '=' << int{a.V} << std::dec;
}

template <bool Traced>
class basicFlatBus final : public i8085::Bus {
public:
    std::array<std::uint8_t, 65536> Mem{};
    std::array<std::uint8_t, 256> Ports = filled(0xFF);  // what IN reads from each port

    // Traced buses only: Logging turns the record on; CPU must then be set.
    bool Logging = false;
    std::vector<Access> Log;
    std::vector<std::uint64_t> At;  // CPU->Cycles at each logged access
    const i8085::CPU* CPU = nullptr;

    std::uint8_t Read(std::uint16_t a) override {
        note({Kind::Read, a, Mem[a]});
        return Mem[a];
    }
    void Write(std::uint16_t a, std::uint8_t v) override {
        note({Kind::Write, a, v});
        Mem[a] = v;
    }
    std::uint8_t In(std::uint8_t port) override {
        note({Kind::In, port, Ports[port]});
        return Ports[port];
    }
    void Out(std::uint8_t port, std::uint8_t v) override { note({Kind::Out, port, v}); }

private:
    static constexpr std::array<std::uint8_t, 256> filled(std::uint8_t v) {
        std::array<std::uint8_t, 256> a{};
        a.fill(v);
        return a;
    }
    void note(Access a) {
        if constexpr (Traced) {
            if (!Logging) return;
            Log.push_back(a);
            At.push_back(CPU->Cycles);
        }
    }
};

// 64 KB: more than some platforms' default stacks, so make these on the heap.
using FlatBus = basicFlatBus<false>;
using TracedBus = basicFlatBus<true>;

}  // namespace testbus
