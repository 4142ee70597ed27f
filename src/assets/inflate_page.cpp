// The browser build's inflating: the page has inflated the archive's entries
// with the browser's own decompressor before the machine starts, and handed
// each one over with its packed bytes, by which it is found again here.
#include <algorithm>
#include <vector>

#include "assets/inflate.h"
#include "assets/inflated.h"

namespace assets {
namespace {

struct kept {
    std::vector<std::uint8_t> Packed, Data;
};
std::vector<kept> table;

}  // namespace

void KeepInflated(std::span<const std::uint8_t> packed, std::span<const std::uint8_t> data) {
    table.push_back({{packed.begin(), packed.end()}, {data.begin(), data.end()}});
}

void ForgetInflated() { table.clear(); }

std::size_t InflatedBytes() {
    std::size_t n = 0;
    for (const kept& k : table) n += k.Data.size();
    return n;
}

bool inflateEntry(ByteSource& src, std::uint64_t at, std::uint64_t packed, std::span<std::uint8_t> out) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(packed));
    if (!src.ReadAt(at, bytes)) return false;
    const auto it = std::find_if(table.begin(), table.end(), [&](const kept& k) { return k.Packed == bytes; });
    if (it == table.end() || it->Data.size() != out.size()) return false;
    std::copy(it->Data.begin(), it->Data.end(), out.begin());
    return true;
}

}  // namespace assets
