#pragma once
// The machine's state as bytes, for save states and rewind: every field that
// decides the future of a run, each written on its own in a fixed order as
// little-endian integers (floating-point values by their bit pattern), so a
// state restores exactly and reads the same on every platform. Caches that
// are computed from other fields are not written; they are rebuilt when next
// needed and come out the same.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace board {

class Board;

// Appends values to a byte buffer the caller owns (cleared by the caller, so
// its storage is reused from one state to the next).
class StateWriter {
public:
    explicit StateWriter(std::vector<std::uint8_t>& out) : out(out) {}
    void U8(std::uint8_t v) { out.push_back(v); }
    void Bool(bool v) { out.push_back(v ? 1 : 0); }
    void U16(std::uint16_t v) { le(v, 2); }
    void U32(std::uint32_t v) { le(v, 4); }
    void U64(std::uint64_t v) { le(v, 8); }
    void I64(std::int64_t v) { le(static_cast<std::uint64_t>(v), 8); }
    void F64(double v) { le(std::bit_cast<std::uint64_t>(v), 8); }
    void Bytes(std::span<const std::uint8_t> b) { out.insert(out.end(), b.begin(), b.end()); }

private:
    void le(std::uint64_t v, int n) {
        for (int i = 0; i < n; i++) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    std::vector<std::uint8_t>& out;
};

// Takes values back in the same order. Reading past the end, or a value the
// caller finds out of range (Fail), makes the reader fail for good: every
// later read gives 0, and Ok() tells the caller to drop what it read.
class StateReader {
public:
    explicit StateReader(std::span<const std::uint8_t> in) : in(in) {}
    std::uint8_t U8() { return static_cast<std::uint8_t>(le(1)); }
    // Only 0 and 1 are booleans; anything else is a damaged state.
    bool Bool() {
        const std::uint8_t v = U8();
        if (v > 1) Fail("a flag is neither 0 nor 1");
        return v == 1;
    }
    std::uint16_t U16() { return static_cast<std::uint16_t>(le(2)); }
    std::uint32_t U32() { return static_cast<std::uint32_t>(le(4)); }
    std::uint64_t U64() { return le(8); }
    std::int64_t I64() { return static_cast<std::int64_t>(le(8)); }
    double F64() { return std::bit_cast<double>(le(8)); }
    void Bytes(std::span<std::uint8_t> b) {
        if (!take(b.size())) return;
        for (std::size_t i = 0; i < b.size(); i++) b[i] = in[pos - b.size() + i];
    }
    // An integer that must lie in [lo, hi]; outside it the reader fails.
    std::int64_t Range(std::int64_t v, std::int64_t lo, std::int64_t hi, const char* what) {
        if (v < lo || v > hi) Fail(what);
        return v < lo || v > hi ? lo : v;
    }

    // A number that must be finite and lie in [lo, hi]; outside it, or not
    // a number at all, the reader fails.
    double Real(double v, double lo, double hi, const char* what) {
        if (!(v >= lo && v <= hi)) Fail(what);
        return v >= lo && v <= hi ? v : lo;
    }

    void Fail(const char* why) {
        if (ok) error = why;
        ok = false;
    }
    bool Ok() const { return ok; }
    // What failed first, for the message; empty while Ok.
    const std::string& Error() const { return error; }
    // Bytes not read yet; a whole state leaves none.
    std::size_t Left() const { return in.size() - pos; }

private:
    bool take(std::size_t n) {
        if (!ok) return false;
        if (in.size() - pos < n) {
            Fail("the state ends early");
            return false;
        }
        pos += n;
        return true;
    }
    std::uint64_t le(int n) {
        if (!take(static_cast<std::size_t>(n))) return 0;
        std::uint64_t v = 0;
        for (int i = 0; i < n; i++) v |= static_cast<std::uint64_t>(in[pos - static_cast<std::size_t>(n) + static_cast<std::size_t>(i)]) << (8 * i);
        return v;
    }
    std::span<const std::uint8_t> in;
    std::size_t pos = 0;
    bool ok = true;
    std::string error;
};

// Writes the board: processor, both video RAM pages, video and input
// registers, frame timing, and the whole sound section (queued writes and
// undrained samples included). The ROM set is not part of it.
void SaveState(const Board& b, StateWriter& w);

// Reads a board written by SaveState into b. On any failure (the bytes end
// early, a value is out of range) b is left exactly as it was and false
// comes back, with the reason in r.Error(). The board's ROM set stays.
[[nodiscard]] bool LoadState(Board& b, StateReader& r);

}  // namespace board
