#pragma once
// The rewind history: the last stretch of play, one state per frame, kept
// compact. Consecutive states differ in a few hundred of their ten thousand
// bytes, so each frame is stored as its state XOR the next one's, with the
// runs of zero bytes squeezed out; only the newest state is kept whole.
// Going back one frame undoes one difference.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace cabinet {

class Rewind {
public:
    // Keeps at most budget bytes of differences and at most frames frames;
    // beyond either the oldest go. The storage is taken once, at the first
    // Push, and its pages are touched only as they fill.
    explicit Rewind(std::size_t budget = 32u << 20, std::size_t frames = 60 * 60);

    // The state after a frame. The previous newest state becomes the first
    // difference back.
    void Push(std::span<const std::uint8_t> state);
    // One frame back: the state before the newest, into out; it becomes the
    // newest. False (out untouched) when there is nothing older.
    bool Pop(std::vector<std::uint8_t>& out);
    // Forgets everything, e.g. when a save state replaces the run.
    void Clear();

    // Frames that can be gone back, and the bytes their differences take.
    std::size_t Frames() const { return count; }
    std::size_t Bytes() const { return used; }

private:
    struct record {
        std::size_t At = 0;     // offset of its coded difference in store
        std::size_t Len = 0;    // coded length
        std::size_t State = 0;  // length of the state it restores
    };
    void dropOldest();

    std::size_t budget;
    std::unique_ptr<std::uint8_t[]> store;  // the coded differences, a ring of records
    std::vector<record> recs;               // a ring: oldest at first, count of them
    std::size_t first = 0, count = 0;
    std::size_t write = 0;                  // where the next record goes in store
    std::size_t used = 0;
    std::vector<std::uint8_t> cur;          // the newest state, whole
    std::vector<std::uint8_t> code;         // one coded difference being built
};

// The difference coding, exposed for its tests: XOR of a and b (the shorter
// one read as if padded with zeros) as runs of zero bytes and literal bytes:
// varint zero-run length, varint literal length, the literals; repeated.
void EncodeDiff(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b, std::vector<std::uint8_t>& out);
// Applies a difference to base (XOR) giving a state of n bytes in out; false
// when the coding is malformed.
bool ApplyDiff(std::span<const std::uint8_t> base, std::span<const std::uint8_t> code, std::size_t n,
               std::vector<std::uint8_t>& out);

}  // namespace cabinet
