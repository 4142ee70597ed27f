#pragma once
// The browser build's C++ library predates std::bit_cast; the compiler has
// the builtin it stands on. The browser build includes this ahead of every
// file (-include); native builds never see it.
#include <bit>

#if defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 14000
namespace std {
template <class To, class From>
[[nodiscard]] constexpr To bit_cast(const From& from) noexcept {
    return __builtin_bit_cast(To, from);
}
}  // namespace std
#endif
