/*
 * Appends a small picture and the time of saving to a state's bytes, and takes them out again.
 * Behind the state's payload come a 4-byte length, a 4-byte CRC-32 and the section itself: 8 bytes
 * of time, 2 of width, 2 of height, then three bytes per pixel, the numbers little endian. Both
 * readers go through find, which checks lengths and checksum before either uses an offset.
 */
#include "cabinet/slotpicture.h"

#include "quelbar_zlib.h"

#include <algorithm>

#include "cabinet/state.h"

namespace cabinet {

namespace {

std::uint32_t crc(std::span<const std::uint8_t> bytes) {
    // zlib takes lengths as uInt; a section is far below its limit.
    return static_cast<std::uint32_t>(crc32(crc32(0, nullptr, 0), bytes.data(), static_cast<uInt>(bytes.size())));
}

// Goes from the highest byte down, so the bytes 34 12 (hex) give 0x1234. The caller makes sure
// that at + n lies within b.
std::uint64_t le(std::span<const std::uint8_t> b, std::size_t at, std::size_t n) {
    std::uint64_t v = 0;
    for (std::size_t i = n; i-- > 0;) v = v << 8 | b[at + i];
    return v;
}

void putLE(std::vector<std::uint8_t>& out, std::uint64_t v, std::size_t n) {
    for (std::size_t i = 0; i < n; i++) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Where a version 2 file's section starts and how long it is; nullopt when
// the bytes are not such a file or its section does not fit them exactly.
struct section {
    std::size_t At = 0, Size = 0;
};
std::optional<section> find(std::span<const std::uint8_t> file) {
    if (file.size() < StateHeaderSize || !std::equal(StateMagic.begin(), StateMagic.end(), file.begin())) return {};
    if (le(file, 8, 4) != StateVersionWithPicture) return {};
    const std::uint64_t payload = le(file, 12, 4);
    // The size test above keeps this subtraction from wrapping; the 8 more bytes are the length
    // and checksum read next.
    if (payload > StateMaxPayload || file.size() - StateHeaderSize < payload + 8) return {};
    const std::size_t at = StateHeaderSize + static_cast<std::size_t>(payload);
    const std::uint64_t size = le(file, at, 4);
    if (size > SlotPictureMax || file.size() - at - 8 != size) return {};
    if (crc(file.subspan(at + 8, static_cast<std::size_t>(size))) != le(file, at + 4, 4)) return {};
    return section{at + 8, static_cast<std::size_t>(size)};
}

}  // namespace

// state must not hold a picture yet: the section is put at the end, and find accepts exactly one
// there.
void AddSlotPicture(std::vector<std::uint8_t>& state, const video::Image& canvas, std::int64_t savedAt) {
    // Each pixel of the picture the mean of a square of two by two.
    const std::int64_t w = std::max<std::int64_t>(canvas.W / 2, 1), h = std::max<std::int64_t>(canvas.H / 2, 1);
    std::vector<std::uint8_t> s;
    s.reserve(12 + static_cast<std::size_t>(w * h * 3));
    putLE(s, static_cast<std::uint64_t>(savedAt), 8);
    putLE(s, static_cast<std::uint64_t>(w), 2);
    putLE(s, static_cast<std::uint64_t>(h), 2);
    for (std::int64_t y = 0; y < h; y++) {
        for (std::int64_t x = 0; x < w; x++) {
            // The clamps matter only for a canvas one pixel wide or high, where the same pixel
            // counts twice. Of a larger odd size the last column or row is left out.
            const std::int64_t x0 = std::min(2 * x, canvas.W - 1), x1 = std::min(2 * x + 1, canvas.W - 1);
            const std::int64_t y0 = std::min(2 * y, canvas.H - 1), y1 = std::min(2 * y + 1, canvas.H - 1);
            const video::RGBA a = canvas.Get(canvas.X + x0, canvas.Y + y0), b = canvas.Get(canvas.X + x1, canvas.Y + y0),
                              c = canvas.Get(canvas.X + x0, canvas.Y + y1), d = canvas.Get(canvas.X + x1, canvas.Y + y1);
            // Adding 2 rounds to the nearest, halves up: a sum of 10 gives 12 / 4 = 3.
            s.push_back(static_cast<std::uint8_t>((a.R + b.R + c.R + d.R + 2) / 4));
            s.push_back(static_cast<std::uint8_t>((a.G + b.G + c.G + d.G + 2) / 4));
            s.push_back(static_cast<std::uint8_t>((a.B + b.B + c.B + d.B + 2) / 4));
        }
    }
    state[8] = static_cast<std::uint8_t>(StateVersionWithPicture);
    putLE(state, s.size(), 4);
    putLE(state, crc(s), 4);
    state.insert(state.end(), s.begin(), s.end());
}

std::optional<SlotPicture> ReadSlotPicture(std::span<const std::uint8_t> file) {
    const std::optional<section> at = find(file);
    if (!at || at->Size < 12) return {};
    const std::span<const std::uint8_t> s = file.subspan(at->At, at->Size);
    const auto w = static_cast<std::int64_t>(le(s, 8, 2)), h = static_cast<std::int64_t>(le(s, 10, 2));
    // The size has to match exactly before the image is allocated: 213 x 120 pixels need 12 +
    // 76680 = 76692 bytes.
    if (w == 0 || h == 0 || s.size() != 12 + static_cast<std::size_t>(w * h * 3)) return {};
    SlotPicture p{static_cast<std::int64_t>(le(s, 0, 8)), video::NewImage(w, h)};
    const std::uint8_t* px = s.data() + 12;
    for (std::int64_t y = 0; y < h; y++) {
        for (std::int64_t x = 0; x < w; x++, px += 3) p.Picture.Set(x, y, {px[0], px[1], px[2], 255});
    }
    return p;
}

bool StateWithoutPicture(std::span<const std::uint8_t> file, std::vector<std::uint8_t>& out) {
    // Cleared before the check, so a failure leaves out empty; file must therefore not view out's
    // own bytes.
    out.clear();
    const std::optional<section> at = find(file);
    if (!at) return false;
    // The 8 bytes ahead of the section, its length and checksum, are cut off with it.
    out.assign(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(at->At - 8));
    out[8] = static_cast<std::uint8_t>(StateVersion);
    return true;
}

}  // namespace cabinet
