#pragma once
// The browser build's C++ library predates std::bit_cast; the compiler has
// the builtin it stands on. Native builds never see this folder.
#include_next <bit>

#if defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 14000
namespace std {
template <class To, class From>
[[nodiscard]] constexpr To bit_cast(const From& from) noexcept {
    return __builtin_bit_cast(To, from);
}
}  // namespace std
#endif
