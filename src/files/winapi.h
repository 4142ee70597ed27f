#pragma once
// windows.h as every Windows file of the project includes it: without the
// rarely used parts, and without the min and max macros that would break
// std::min and std::max.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
