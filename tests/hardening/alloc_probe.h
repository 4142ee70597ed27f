#pragma once
// Records the largest single heap request made through operator new while
// armed, so that a test can tell that a loader did not size a buffer after
// a size an archive merely claims. The whole test program's operator new is
// replaced for this (alloc_probe.cpp).
#include <cstddef>

namespace probe {

// Starts recording from zero.
void Arm();
// Stops recording and returns the largest request seen since Arm.
std::size_t Disarm();

}  // namespace probe
