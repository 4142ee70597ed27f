// The cabinet calls the open screen's input handling and Draw every tick, so
// none of them may allocate once the screen exists. The global allocation
// functions are replaced here by counting ones to make any allocation visible.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "dipui/dipui.h"

namespace {
std::atomic<long> allocations{0};
}  // namespace

void* operator new(std::size_t n) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n == 0 ? 1 : n)) {
        return p;
    }
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

TEST(Allocation, NoneWhileTheScreenIsOpen) {
    std::uint8_t dsw = 0x60;
    dipui::Screen s = dipui::New(
        dipui::MachineSpec(), [&](std::int64_t) { return dsw; }, [&](std::int64_t, std::uint8_t v) { dsw = v; });
    int changes = 0;
    s.Changed = [&] { ++changes; };
    video::Image img = video::NewImage(384, 216);
    video::Image land = video::NewImage(426, 240);

    const long before = allocations.load();
    for (std::int64_t frame = 0; frame < 50; ++frame) {
        s.Frames = frame;
        s.Hover(140, 40);
        s.Move(1);
        s.ClickAt(20, 50);  // a switch: writes and reports through the callbacks
        s.Activate();
        s.Draw(img);
        s.DrawButton(land, {3, 221, 102, 16}, true, false);
    }
    EXPECT_EQ(allocations.load() - before, 0);
    EXPECT_GT(changes, 0);
}

}  // namespace
