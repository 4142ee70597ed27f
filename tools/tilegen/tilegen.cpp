/*
 * Turns text sources for tile art and palettes into the byte images of the tile ROMs and the
 * colour PROM. AddTiles and MakePROM walk a source line by line, split statements into words and
 * collect messages in an Errors list instead of stopping at the first bad line. They store into
 * the output as they go, so its contents count only if that list comes back empty. The used-tile
 * flags live in the TileROMs passed in, so several sources can fill one set and a tile defined in
 * two of them is still caught.
 */
#include "tilegen/tilegen.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string_view>
#include <utility>

#include "files/files.h"

namespace tilegen {
namespace {

// Cuts the line at the first '#', then splits on white space; a blank or comment line gives an
// empty list. Pixel rows must not pass through here, because '#' is a pixel there.
std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> w;
    std::istringstream in(line.substr(0, line.find('#')));
    std::string s;
    while (in >> s) w.push_back(s);
    return w;
}

// Base 0 lets stol take decimal, 0x hexadecimal and leading-zero octal, so "010" is 8. The whole
// word must be used up: "12x" fails. Words that are no number or overflow a long throw and end up
// as false, and v changes only on success.
bool number(const std::string& s, int& v, int lo, int hi) {
    try {
        std::size_t n = 0;
        long x = std::stol(s, &n, 0);
        if (n != s.size() || x < lo || x > hi) return false;
        v = static_cast<int>(x);
        return true;
    } catch (...) {
        return false;
    }
}

// Gives the two-bit pixel value, or -1 for a character that is no pixel.
int pixelValue(char c) {
    switch (c) {
    case '.': case '0': return 0;
    case '1': case '#': return 1;
    case '2': case '+': return 2;
    case '3': case '@': return 3;
    default: return -1;
    }
}

struct Lines {
    std::vector<std::string> L;
    explicit Lines(const std::string& text) {
        std::istringstream in(text);
        std::string s;
        while (std::getline(in, s)) {
            if (!s.empty() && s.back() == '\r') s.pop_back();
            L.push_back(s);
        }
    }
};

std::string at(const std::string& name, std::size_t i) { return name + ":" + std::to_string(i + 1) + ": "; }

// Stores upright art pixel (x, y) of a tile. The monitor shows the board's
// raster turned a quarter clockwise, so portrait pixel (x, y) of a tile is
// raster row 7 - x, column y.
void put(std::array<std::uint8_t, 4096>& rom, int tile, int x, int y, int v) {
    // Pixel (2, 3) of tile 1 goes to row 5, bit 3: bytes 13 and 2061, mask 0x08.
    const int r = 7 - x, k = y;
    const auto bit = static_cast<std::uint8_t>(1 << k);
    const auto i0 = static_cast<std::size_t>(tile * 8 + r), i1 = 2048 + i0;
    // The bit is cleared before it is set, so a 0 pixel also replaces what was there. Value 2 sets
    // the bit in the second plane only.
    rom[i0] = static_cast<std::uint8_t>((rom[i0] & ~bit) | ((v & 1) ? bit : 0));
    rom[i1] = static_cast<std::uint8_t>((rom[i1] & ~bit) | ((v & 2) ? bit : 0));
}

}  // namespace

// Reads back a pixel by raster row r and column k, not by upright x and y: what put stores at (2,
// 3) is found at r = 5, k = 3.
int Pixel(const std::array<std::uint8_t, 4096>& rom, int tile, int r, int k) {
    const auto i0 = static_cast<std::size_t>(tile * 8 + r);
    return ((rom[i0] >> k) & 1) | (((rom[2048 + i0] >> k) & 1) << 1);
}

Errors AddTiles(const std::string& name, const std::string& text, TileROMs& roms) {
    Errors e;
    Lines src(text);
    // Points rom and used at the same layer together, so that art and flags cannot get out of
    // step; false for any other layer name.
    auto layer = [&](const std::string& s, std::array<std::uint8_t, 4096>*& rom, std::array<bool, 256>*& used) {
        if (s == "fg") rom = &roms.FG, used = &roms.FGUsed;
        else if (s == "bg") rom = &roms.BG, used = &roms.BGUsed;
        else return false;
        return true;
    };
    for (std::size_t i = 0; i < src.L.size(); i++) {
        auto w = words(src.L[i]);
        if (w.empty()) continue;
        std::array<std::uint8_t, 4096>* rom = nullptr;
        std::array<bool, 256>* used = nullptr;
        if (w[0] == "tiles") {
            int code = 0, wt = 0, ht = 0;
            // The split is at the first 'x', so a width cannot be given in hexadecimal. With the
            // wrong word count x is npos and w[3] is never touched.
            std::size_t x = w.size() == 4 ? w[3].find('x') : std::string::npos;
            if (w.size() != 4 || !layer(w[1], rom, used) || !number(w[2], code, 0, 255) ||
                x == std::string::npos || !number(w[3].substr(0, x), wt, 1, 32) ||
                !number(w[3].substr(x + 1), ht, 1, 32)) {
                // Only the header line is passed over here; the rows below it are then read as
                // statements and can add messages of their own.
                e.List.push_back(at(name, i) + "expected: tiles fg|bg CODE WxH");
                continue;
            }
            // Code 250 with 2x3 tiles comes to 256 and fits, taking codes 250 to 255.
            if (code + wt * ht > 256) {
                e.List.push_back(at(name, i) + "tiles run past code 255");
                continue;
            }
            const std::size_t first = i + 1;
            for (int y = 0; y < ht * 8; y++) {
                const std::size_t li = first + static_cast<std::size_t>(y);
                // A block cut short by the end of the file reads as empty rows, which fail the
                // length check below. Trailing white space is dropped, so blank pixels at the
                // right edge must be written out as '.' or '0'.
                std::string row = li < src.L.size() ? src.L[li] : "";
                while (!row.empty() && std::isspace(static_cast<unsigned char>(row.back()))) row.pop_back();
                if (static_cast<int>(row.size()) != wt * 8) {
                    e.List.push_back(at(name, li) + "expected a row of " + std::to_string(wt * 8) + " pixels");
                    break;
                }
                for (int xx = 0; xx < wt * 8; xx++) {
                    int v = pixelValue(row[static_cast<std::size_t>(xx)]);
                    if (v < 0) {
                        // This leaves only the current row, so later rows are still checked and
                        // each can report one bad pixel.
                        e.List.push_back(at(name, li) + "bad pixel '" + row[static_cast<std::size_t>(xx)] + "'");
                        break;
                    }
                    // Tiles are numbered left to right, then down. In a 2x2 block at code 16, xx =
                    // 9 and y = 12 give tile 16 + 2 + 1 = 19, pixel (1, 4).
                    put(*rom, code + (y / 8) * wt + xx / 8, xx % 8, y % 8, v);
                }
            }
            // The pixels are already stored by now, so a second definition has overwritten the
            // first; the message is what keeps the result from being used.
            for (int t = code; t < code + wt * ht; t++) {
                if ((*used)[static_cast<std::size_t>(t)]) {
                    e.List.push_back(at(name, i) + "tile " + std::to_string(t) + " is defined twice");
                    break;
                }
                (*used)[static_cast<std::size_t>(t)] = true;
            }
            // Skips all the art rows, even after a bad one, so they are not taken for statements.
            // A one-tile-high block with its header at index 3 moves i to 11, and the loop goes on
            // at 12.
            i += static_cast<std::size_t>(ht * 8);
        } else if (w[0] == "copy") {
            std::array<std::uint8_t, 4096>* srom = nullptr;
            std::array<bool, 256>* sused = nullptr;
            int dst = 0, from = 0, n = 0;
            if (w.size() != 6 || !layer(w[1], rom, used) || !number(w[2], dst, 0, 255) ||
                !layer(w[3], srom, sused) || !number(w[4], from, 0, 255) || !number(w[5], n, 1, 256) ||
                dst + n > 256 || from + n > 256) {
                e.List.push_back(at(name, i) + "expected: copy fg|bg DEST fg|bg SRC COUNT");
                continue;
            }
            // Bytes are taken as they stand at this moment, so the source tiles must be defined
            // earlier, in this source or one added before it.
            for (int t = 0; t < n; t++) {
                auto d = static_cast<std::size_t>(dst + t), s = static_cast<std::size_t>(from + t);
                if ((*used)[d]) {
                    e.List.push_back(at(name, i) + "tile " + std::to_string(d) + " is defined twice");
                    break;
                }
                (*used)[d] = true;
                for (std::size_t r = 0; r < 8; r++) {
                    (*rom)[d * 8 + r] = (*srom)[s * 8 + r];
                    (*rom)[2048 + d * 8 + r] = (*srom)[2048 + s * 8 + r];
                }
            }
        } else {
            e.List.push_back(at(name, i) + "unknown statement '" + w[0] + "'");
        }
    }
    return e;
}

// Addresses use seven bits, so palette lines reach only the first 128 bytes of each 256-byte half.
// Everything they do not set stays 0.
Errors MakePROM(const std::string& name, const std::string& text, std::array<std::uint8_t, 512>& prom) {
    Errors e;
    Lines src(text);
    std::map<std::string, std::string> colours;
    std::array<bool, 128> set{};
    // Takes a colour name or three digits 0-3 for red, green and blue. Names are looked up first,
    // so a colour named like a digit triple hides that triple.
    auto rgb = [&](std::string s, int out[3]) {
        auto it = colours.find(s);
        if (it != colours.end()) s = it->second;
        if (s.size() != 3) return false;
        for (int c = 0; c < 3; c++) {
            if (s[static_cast<std::size_t>(c)] < '0' || s[static_cast<std::size_t>(c)] > '3') return false;
            out[c] = s[static_cast<std::size_t>(c)] - '0';
        }
        return true;
    };
    prom.fill(0);
    for (std::size_t i = 0; i < src.L.size(); i++) {
        auto w = words(src.L[i]);
        if (w.empty()) continue;
        if (w[0] == "colour" || w[0] == "color") {
            int c[3];
            if (w.size() != 3 || !rgb(w[2], c) || colours.count(w[1])) {
                e.List.push_back(at(name, i) + "expected: colour NAME RGB (a new name, digits 0-3)");
                continue;
            }
            colours[w[1]] = w[2];
        } else if (w[0] == "palette") {
            int bank = 0, group = 0;
            if (w.size() != 8 || !number(w[1], bank, 0, 1) || (w[2] != "fg" && w[2] != "bg") ||
                !number(w[3], group, 0, 7)) {
                e.List.push_back(at(name, i) + "expected: palette BANK fg|bg GROUP C0 C1 C2 C3");
                continue;
            }
            const int layer = w[2] == "fg" ? 1 : 0;
            for (int v = 0; v < 4; v++) {
                int c[3];
                if (!rgb(w[4 + static_cast<std::size_t>(v)], c)) {
                    e.List.push_back(at(name, i) + "unknown colour '" + w[4 + static_cast<std::size_t>(v)] + "'");
                    break;
                }
                // PROM address: bank, layer, pixel value, colour group. Each
                // channel has one bit in either half: the low half picks the
                // faint resistor, the high half the bright one.
                const auto a = static_cast<std::size_t>(bank << 6 | layer << 5 | v << 3 | group);
                // Bank 1, fg, value 2, group 3 is address 64 + 32 + 16 + 3 = 115, stored at 115
                // and 371.
                if (set[a]) {
                    e.List.push_back(at(name, i) + "palette entry set twice");
                    break;
                }
                set[a] = true;
                static constexpr int bits[3] = {0x01, 0x04, 0x02};  // red, green, blue
                std::uint8_t lo = 0, hi = 0;
                // Colour 310 gives lo = 0x05, from red and green, and hi = 0x01, from red alone.
                for (int ch = 0; ch < 3; ch++) {
                    if (c[ch] & 1) lo = static_cast<std::uint8_t>(lo | bits[ch]);
                    if (c[ch] & 2) hi = static_cast<std::uint8_t>(hi | bits[ch]);
                }
                prom[a] = lo;
                prom[256 + a] = hi;
            }
        } else {
            e.List.push_back(at(name, i) + "unknown statement '" + w[0] + "'");
        }
    }
    return e;
}

// Leaves text untouched on failure and prints nothing; the caller reports the error.
bool ReadFile(const std::string& path, std::string& text) {
    files::ReadResult r = files::ReadFileLimited(std::filesystem::path(path), MaxInputBytes);
    if (!r.Ok()) return false;
    text = std::move(r.Text);
    return true;
}

// Prints its own message on failure, so callers need only pass on the result.
bool WriteFile(const char* program, const std::string& path, std::span<const std::uint8_t> bytes) {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (files::WriteFileAtomic(std::filesystem::path(path), text).Ok()) return true;
    std::fprintf(stderr, "%s: cannot write %s\n", program, path.c_str());
    return false;
}

// Returns 0 or 1, which the caller can test before writing any output.
int Report(const Errors& e) {
    for (const auto& s : e.List) std::fprintf(stderr, "%s\n", s.c_str());
    return e.Ok() ? 0 : 1;
}

}  // namespace tilegen
