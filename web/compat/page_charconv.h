#pragma once
// The browser build's C++ library predates std::from_chars for floating
// point. This one reads the same forms (an optional minus, digits with an
// optional point, an exponent unless the format is fixed, inf and nan;
// no plus sign, no spaces) and converts them with strtod, which the page's
// C library does without a locale. The browser build includes this ahead
// of every file (-include); native builds never see it.
#include <charconv>

#if defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 14000
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace std {

inline from_chars_result from_chars(const char* first, const char* last, double& value,
                                    chars_format fmt = chars_format::general) {
    const char* p = first;
    if (p != last && *p == '-') p++;
    auto word = [&](const char* w) {
        const size_t n = strlen(w);
        if (static_cast<size_t>(last - p) < n) return false;
        for (size_t i = 0; i < n; i++)
            if ((p[i] | 0x20) != w[i]) return false;
        p += n;
        return true;
    };
    auto digits = [&] {
        const char* s = p;
        while (p != last && *p >= '0' && *p <= '9') p++;
        return p - s;
    };
    if (!(word("infinity") || word("inf") || word("nan"))) {
        auto n = digits();
        if (p != last && *p == '.') {
            p++;
            n += digits();
        }
        if (n == 0) return {first, errc::invalid_argument};
        if (fmt != chars_format::fixed && p != last && (*p == 'e' || *p == 'E')) {
            const char* e = p++;
            if (p != last && (*p == '+' || *p == '-')) p++;
            if (digits() == 0) p = e;
        }
    }
    const string text(first, p);
    errno = 0;
    const double v = strtod(text.c_str(), nullptr);
    if (errno == ERANGE) return {p, errc::result_out_of_range};
    value = v;
    return {p, errc{}};
}

}  // namespace std
#endif
