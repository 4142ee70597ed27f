/*
 * Replaces the program's global operator new so that, between Arm and Disarm, the largest size
 * asked for by any thread is kept in one shared atomic.
 */
#include "alloc_probe.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace probe {
namespace {
std::atomic<bool> armed{false};
std::atomic<std::size_t> largest{0};
}  // namespace

void Arm() {
    // Cleared before arming, so that a request noted just after arming is not wiped.
    largest = 0;
    armed = true;
}

std::size_t Disarm() {
    armed = false;
    return largest;
}

namespace {
void note(std::size_t n) {
    if (!armed.load(std::memory_order_relaxed)) return;
    std::size_t seen = largest.load(std::memory_order_relaxed);
    // A failed exchange reloads seen, so the loop ends once the stored size is at least n.
    while (n > seen && !largest.compare_exchange_weak(seen, n)) {
    }
}
}  // namespace

}  // namespace probe

// Plain malloc underneath, so that the sanitizers still see every block.
void* operator new(std::size_t n) {
    // Noted before the allocation, so a huge request counts even when malloc refuses it.
    probe::note(n);
    // malloc(0) may return null, which would be taken here for a lack of memory.
    if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    probe::note(n);
    return std::malloc(n == 0 ? 1 : n);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
