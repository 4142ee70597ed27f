// A window composes its picture every frame, so a Composer may allocate only
// when the size or the options change. The global allocation functions are
// replaced here by counting ones to make any allocation visible.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "video/look.h"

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

TEST(Allocation, NoneForAFrameOfTheSameSize) {
    const video::Image land = video::NewImage(426, 240);
    std::vector<std::uint32_t> win(1920 * 1080);
    for (const video::PictureStyle o : {video::PictureStyle{video::Scaling::Fill, true},
                                       video::PictureStyle{video::Scaling::Fill, false},
                                       video::PictureStyle{video::Scaling::Integer, true}}) {
        video::Composer look;
        look.Compose(land, {win.data(), 1920, 1080, 1920}, {}, o);
        const long before = allocations.load();
        for (int frame = 0; frame < 3; frame++) look.Compose(land, {win.data(), 1920, 1080, 1920}, {}, o);
        EXPECT_EQ(allocations.load() - before, 0);
    }
}

}  // namespace
