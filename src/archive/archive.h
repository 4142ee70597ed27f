#pragma once
// The bytes of a save state, in both directions. Writer and Reader answer
// the same calls, so a component lists its fields once, in one function
// that takes either:
//
//     template <class Ar, archive::Of<Osc555> O>
//     void Walk(Ar& ar, O& o) {
//         ar.Real(o.c, minCap, maxCap, "a timing capacitor is out of range");
//         ar.Finite(o.v);
//         ar.Bool(o.high);
//         if constexpr (Ar::Reading) o.kDt = -1;  // cached factors follow from c
//     }
//
// Writing, the object is const and every range is ignored (a state holds
// whatever the run held). Reading, each value is checked as it arrives; the
// first bad one fails the reader for good, and a failed load is dropped
// whole by its caller, who reads into a copy.
//
// Integers are little-endian of the width named, floating-point numbers
// their bit pattern as an integer, booleans one byte 0 or 1, counts 32 bits:
// the same bytes on every platform.
#include <algorithm>
#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

namespace archive {

// T, or const T: what a walk's object is when reading, or when writing.
template <class U, class T>
concept Of = std::same_as<std::remove_const_t<U>, T>;

// Appends to a byte buffer the caller owns (and clears: its storage is
// reused from one state to the next, so a save allocates nothing once the
// buffer has grown).
class Writer {
public:
    static constexpr bool Reading = false;

    explicit Writer(std::vector<std::uint8_t>& out) : out(out) {}

    void U8(std::uint8_t v) { out.push_back(v); }
    void U8(std::uint8_t v, std::int64_t, std::int64_t, const char*) { U8(v); }
    void Bool(bool v) { out.push_back(v ? 1 : 0); }
    void U16(std::uint16_t v) { le(v, 2); }
    void U32(std::uint32_t v) { le(v, 4); }
    void U32(std::uint32_t v, std::int64_t, std::int64_t, const char*) { U32(v); }
    void U64(std::uint64_t v) { le(v, 8); }
    void I64(std::int64_t v) { le(static_cast<std::uint64_t>(v), 8); }
    void I64(std::int64_t v, std::int64_t, std::int64_t, const char*) { I64(v); }
    void F32(float v) { le(std::bit_cast<std::uint32_t>(v), 4); }
    void F64(double v) { le(std::bit_cast<std::uint64_t>(v), 8); }
    void Real(double v, double, double, const char*) { F64(v); }
    void Finite(double v) { F64(v); }
    // The number of items that follow, in 32 bits.
    void Count(std::size_t n, std::size_t, const char*) { U32(static_cast<std::uint32_t>(n)); }
    void Bytes(std::span<const std::uint8_t> b) { out.insert(out.end(), b.begin(), b.end()); }
    // A condition on the values walked so far; only reading checks it.
    void Check(bool, const char*) {}

private:
    void le(std::uint64_t v, std::size_t n) {
        const std::size_t at = out.size();
        out.resize(at + n);
        for (std::size_t i = 0; i < n; i++) out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
    std::vector<std::uint8_t>& out;
};

// Takes the values back in the same order into the fields walked. A read
// past the end, a value outside its range or a failed Check fails the
// reader for good: the failing field gets the low end of its range and
// every later read gives 0 (or its range's low end), so that a count read
// after a failure sizes no loop; Ok() tells the caller to drop what was
// read.
class Reader {
public:
    static constexpr bool Reading = true;

    explicit Reader(std::span<const std::uint8_t> in) : in(in) {}

    void U8(std::uint8_t& v) { v = static_cast<std::uint8_t>(le(1)); }
    void U8(std::uint8_t& v, std::int64_t lo, std::int64_t hi, const char* why) {
        v = static_cast<std::uint8_t>(range(static_cast<std::int64_t>(le(1)), lo, hi, why));
    }
    // Only 0 and 1 are booleans; anything else is a damaged state.
    void Bool(bool& v) {
        const std::uint64_t b = le(1);
        if (b > 1) Fail("a flag is neither 0 nor 1");
        v = b == 1;
    }
    void U16(std::uint16_t& v) { v = static_cast<std::uint16_t>(le(2)); }
    void U32(std::uint32_t& v) { v = static_cast<std::uint32_t>(le(4)); }
    void U32(std::uint32_t& v, std::int64_t lo, std::int64_t hi, const char* why) {
        v = static_cast<std::uint32_t>(range(static_cast<std::int64_t>(le(4)), lo, hi, why));
    }
    void U64(std::uint64_t& v) { v = le(8); }
    void I64(std::int64_t& v) { v = static_cast<std::int64_t>(le(8)); }
    void I64(std::int64_t& v, std::int64_t lo, std::int64_t hi, const char* why) {
        v = range(static_cast<std::int64_t>(le(8)), lo, hi, why);
    }
    void F32(float& v) { v = std::bit_cast<float>(static_cast<std::uint32_t>(le(4))); }
    void F64(double& v) { v = std::bit_cast<double>(le(8)); }
    // A number that must lie in [lo, hi]; outside it, or not a number at
    // all, the reader fails.
    void Real(double& v, double lo, double hi, const char* why) {
        const double x = std::bit_cast<double>(le(8));
        const bool in = x >= lo && x <= hi;
        if (!in) Fail(why);
        v = in ? x : lo;
    }
    // Any number but an infinity or a NaN.
    void Finite(double& v) {
        Real(v, -std::numeric_limits<double>::max(), std::numeric_limits<double>::max(), "a number is not finite");
    }
    // The number of items that follow, at most hi (the room the reader's
    // object has for them).
    void Count(std::size_t& n, std::size_t hi, const char* why) {
        n = static_cast<std::size_t>(range(static_cast<std::int64_t>(le(4)), 0, static_cast<std::int64_t>(hi), why));
    }
    void Bytes(std::span<std::uint8_t> b) {
        if (!take(b.size())) return;
        std::copy_n(in.begin() + static_cast<std::ptrdiff_t>(pos - b.size()), b.size(), b.begin());
    }
    void Check(bool good, const char* why) {
        if (!good) Fail(why);
    }

    // why is kept, not copied: a string literal, as every reason here is.
    void Fail(const char* why) {
        if (ok) error = why;
        ok = false;
    }
    bool Ok() const { return ok; }
    // What failed first, for the message; empty while Ok.
    std::string Error() const { return error; }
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
    std::uint64_t le(std::size_t n) {
        if (!take(n)) return 0;
        std::uint64_t v = 0;
        for (std::size_t i = 0; i < n; i++) v |= static_cast<std::uint64_t>(in[pos - n + i]) << (8 * i);
        return v;
    }
    std::int64_t range(std::int64_t v, std::int64_t lo, std::int64_t hi, const char* why) {
        if (v >= lo && v <= hi) return v;
        Fail(why);
        return lo;
    }
    std::span<const std::uint8_t> in;
    std::size_t pos = 0;
    bool ok = true;
    const char* error = "";
};

}  // namespace archive
