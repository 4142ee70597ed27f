#include "cabinet/rewind.h"

#include <algorithm>
#include <cstring>

namespace cabinet {

namespace {

void varint(std::vector<std::uint8_t>& out, std::size_t v) {
    while (v >= 0x80) {
        out.push_back(static_cast<std::uint8_t>(v | 0x80));
        v >>= 7;
    }
    out.push_back(static_cast<std::uint8_t>(v));
}

bool readVarint(std::span<const std::uint8_t> in, std::size_t& pos, std::size_t& v) {
    v = 0;
    for (int shift = 0; shift < 63; shift += 7) {
        if (pos >= in.size()) return false;
        const std::uint8_t b = in[pos++];
        v |= static_cast<std::size_t>(b & 0x7F) << shift;
        if ((b & 0x80) == 0) return true;
    }
    return false;
}

std::uint8_t at(std::span<const std::uint8_t> s, std::size_t i) { return i < s.size() ? s[i] : 0; }

}  // namespace

void EncodeDiff(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b, std::vector<std::uint8_t>& out) {
    out.clear();
    const std::size_t n = std::max(a.size(), b.size());
    const std::size_t common = std::min(a.size(), b.size());
    std::size_t i = 0;
    while (i < n) {
        // A run of equal bytes; eight at a time where both are long enough.
        const std::size_t zeroStart = i;
        while (i + 8 <= common) {
            std::uint64_t x = 0, y = 0;
            std::memcpy(&x, a.data() + i, 8);
            std::memcpy(&y, b.data() + i, 8);
            if (x != y) break;
            i += 8;
        }
        while (i < n && at(a, i) == at(b, i)) i++;
        const std::size_t zeros = i - zeroStart;
        // Then the bytes that differ, up to the next run of four equal ones
        // (shorter runs cost more to code than to copy).
        const std::size_t litStart = i;
        std::size_t same = 0;
        while (i < n && same < 4) {
            same = at(a, i) == at(b, i) ? same + 1 : 0;
            i++;
        }
        if (same == 4) i -= 4;
        varint(out, zeros);
        varint(out, i - litStart);
        for (std::size_t k = litStart; k < i; k++) out.push_back(static_cast<std::uint8_t>(at(a, k) ^ at(b, k)));
    }
}

bool ApplyDiff(std::span<const std::uint8_t> base, std::span<const std::uint8_t> code, std::size_t n,
               std::vector<std::uint8_t>& out) {
    out.resize(n);
    for (std::size_t i = 0; i < n; i++) out[i] = at(base, i);
    std::size_t pos = 0, i = 0;
    while (pos < code.size()) {
        std::size_t zeros = 0, lits = 0;
        if (!readVarint(code, pos, zeros) || !readVarint(code, pos, lits)) return false;
        if (zeros > SIZE_MAX / 2 || lits > code.size() - pos) return false;
        i += zeros;
        for (std::size_t k = 0; k < lits; k++, i++) {
            const std::uint8_t d = code[pos++];
            if (i < n) {
                out[i] ^= d;
            } else if (d != at(base, i)) {
                return false;  // beyond the restored state only its padding may differ
            }
        }
    }
    return true;
}

Rewind::Rewind(std::size_t budget, std::size_t frames) : budget(budget), recs(std::max<std::size_t>(frames, 1)) {}

void Rewind::Clear() {
    first = count = write = used = 0;
    cur.clear();
}

void Rewind::dropOldest() {
    used -= recs[first].Len;
    first = (first + 1) % recs.size();
    count--;
}

void Rewind::Push(std::span<const std::uint8_t> state) {
    if (cur.empty()) {
        cur.assign(state.begin(), state.end());
        return;
    }
    // The way back from the new state to the one before it, and the length
    // of the one it restores.
    EncodeDiff(state, cur, code);
    const std::size_t older = cur.size();
    cur.assign(state.begin(), state.end());
    if (code.size() > budget) {
        Clear();  // cannot be kept at all: the history starts over here
        cur.assign(state.begin(), state.end());
        return;
    }
    if (!store) store.reset(new std::uint8_t[budget]);
    if (count == recs.size()) dropOldest();
    if (write + code.size() > budget) write = 0;
    // Make room: the oldest records lie just ahead of the write position.
    while (count > 0) {
        const record& o = recs[first];
        const bool overlaps = o.At < write + code.size() && write < o.At + o.Len;
        if (!overlaps) break;
        dropOldest();
    }
    std::memcpy(store.get() + write, code.data(), code.size());
    recs[(first + count) % recs.size()] = {write, code.size(), older};
    count++;
    used += code.size();
    write += code.size();
}

bool Rewind::Pop(std::vector<std::uint8_t>& out) {
    if (count == 0) return false;
    const record r = recs[(first + count - 1) % recs.size()];
    // The code is XOR(new, old) padded; applied to the newest it gives the older.
    if (!ApplyDiff(cur, std::span<const std::uint8_t>(store.get() + r.At, r.Len), r.State, out)) {
        Clear();
        return false;
    }
    count--;
    used -= r.Len;
    write = r.At;
    cur.assign(out.begin(), out.end());
    return true;
}

}  // namespace cabinet
