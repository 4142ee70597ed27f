#pragma once
// The exponential and the logarithm of the sound section, computed with
// nothing but IEEE basic operations (+ - * / and exact power-of-two
// scaling), which round the same way on every platform. The C libraries'
// std::exp and std::log differ between platforms in their last bits, and
// the sound calls these at run time: with them the samples, and so the WAV
// files and recordings, are the same bytes everywhere. Both stay below one
// ulp from the true value over all normal results (the tests measure it
// against the C library). The project is compiled with -ffp-contract=off so
// that no multiply-add is fused differently on another compiler.
#include <bit>
#include <cstdint>
#include <limits>

namespace board {

namespace fmath {

inline constexpr double ln2Hi = 6.93147180369123816490e-01;  // ln 2 with its low 32 bits zero
inline constexpr double ln2Lo = 1.90821492927058770002e-10;  // ln 2 - ln2Hi
inline constexpr double invLn2 = 1.44269504088896338700e+00;

constexpr double pow2(int k) { return std::bit_cast<double>(static_cast<std::uint64_t>(k + 1023) << 52); }

// y * 2^k for y in [0.5, 2) and k in [-1075, 1024]: exact unless the result
// is subnormal, and then rounded once.
constexpr double scale(double y, int k) {
    if (k > 1023) return y * 2.0 * pow2(k - 1);
    if (k < -1021) return y * pow2(k + 1000) * pow2(-1000);
    return y * pow2(k);
}

}  // namespace fmath

// e^x. Range reduction x = k ln 2 + r with |r| <= ln 2 / 2, ln 2 in two
// parts so that k ln2Hi is exact; then e^r = 1 + 2r / (R(r) - r) with
// R(r) = r (e^r + 1) / (e^r - 1) = 2 + r^2/6 - ..., whose minimax fit in
// r^2 (p1..p5) is good to 2^-59: c = r - r^2 P(r^2) below, e^r = 1 + r +
// r c / (2 - c).
[[nodiscard]] constexpr double Exp(double x) {
    using namespace fmath;
    constexpr double p1 = 1.66666666666666019037e-01;
    constexpr double p2 = -2.77777777770155933842e-03;
    constexpr double p3 = 6.61375632143793436117e-05;
    constexpr double p4 = -1.65339022054652515390e-06;
    constexpr double p5 = 4.13813679705723846039e-08;
    constexpr double overflow = 7.09782712893383973096e+02;   // ln(largest double)
    constexpr double underflow = -7.45133219101941108420e+02; // ln(smallest subnormal / 2)

    if (x != x) return x;  // NaN
    if (x > overflow) return std::numeric_limits<double>::infinity();
    if (x < underflow) return 0;
    const double ax = x < 0 ? -x : x;
    int k = 0;
    double hi = 0, lo = 0;
    if (ax > 0.5 * 6.93147180559945286227e-01) {
        if (ax < 1.5 * 6.93147180559945286227e-01) {
            k = x < 0 ? -1 : 1;
        } else {
            k = static_cast<int>(invLn2 * x + (x < 0 ? -0.5 : 0.5));  // truncation: round to nearest
        }
        hi = x - k * ln2Hi;
        lo = k * ln2Lo;
        x = hi - lo;
    } else if (ax < 3.7252902984e-09) {  // 2^-28: e^x rounds to 1 + x
        return 1 + x;
    }
    const double t = x * x;
    const double c = x - t * (p1 + t * (p2 + t * (p3 + t * (p4 + t * p5))));
    if (k == 0) return 1 - ((x * c) / (c - 2.0) - x);
    const double y = 1 - ((lo - (x * c) / (2.0 - c)) - hi);
    return scale(y, k);
}

// The natural logarithm: -infinity for 0, NaN below 0. x = 2^k (1 + f) with
// sqrt(2)/2 <= 1 + f < sqrt(2); log(1 + f) = f - f^2/2 + s (f^2/2 + R(z))
// with s = f / (2 + f), z = s^2 and R a minimax polynomial in z.
[[nodiscard]] constexpr double Log(double x) {
    using namespace fmath;
    constexpr double lg1 = 6.666666666666735130e-01;
    constexpr double lg2 = 3.999999999940941908e-01;
    constexpr double lg3 = 2.857142874366239149e-01;
    constexpr double lg4 = 2.222219843214978396e-01;
    constexpr double lg5 = 1.818357216161805012e-01;
    constexpr double lg6 = 1.531383769920937332e-01;
    constexpr double lg7 = 1.479819860511658591e-01;

    if (x != x) return x;
    if (x == 0) return -std::numeric_limits<double>::infinity();
    if (x < 0) return std::numeric_limits<double>::quiet_NaN();
    if (x == std::numeric_limits<double>::infinity()) return x;
    std::uint64_t bits = std::bit_cast<std::uint64_t>(x);
    int k = 0;
    if ((bits >> 52) == 0) {  // subnormal: bring it into the normal range first
        k -= 54;
        bits = std::bit_cast<std::uint64_t>(x * 1.80143985094819840000e+16);  // 2^54
    }
    auto hx = static_cast<std::int32_t>(bits >> 32);
    const auto lx = static_cast<std::uint32_t>(bits);
    k += (hx >> 20) - 1023;
    hx &= 0x000FFFFF;
    // Mantissas above sqrt(2) are halved (and k raised) so that f is centred on 0.
    const std::int32_t i = (hx + 0x95F64) & 0x100000;
    const double m = std::bit_cast<double>(static_cast<std::uint64_t>(static_cast<std::uint32_t>(hx | (i ^ 0x3FF00000))) << 32 | lx);
    k += i >> 20;
    const double f = m - 1.0;
    const double dk = k;
    if ((0x000FFFFF & (2 + hx)) < 3) {  // |f| < 2^-20: a short series is enough
        if (f == 0) return k == 0 ? 0.0 : dk * ln2Hi + dk * ln2Lo;
        const double r = f * f * (0.5 - 0.33333333333333333 * f);
        return k == 0 ? f - r : dk * ln2Hi - ((r - dk * ln2Lo) - f);
    }
    const double s = f / (2.0 + f);
    const double z = s * s;
    const double w = z * z;
    const double t1 = w * (lg2 + w * (lg4 + w * lg6));
    const double t2 = z * (lg1 + w * (lg3 + w * (lg5 + w * lg7)));
    const double r = t2 + t1;
    if (((hx - 0x6147A) | (0x6B851 - hx)) > 0) {  // f far from 0: keep f^2/2 apart
        const double hfsq = 0.5 * f * f;
        return k == 0 ? f - (hfsq - s * (hfsq + r)) : dk * ln2Hi - ((hfsq - (s * (hfsq + r) + dk * ln2Lo)) - f);
    }
    return k == 0 ? f - s * (f - r) : dk * ln2Hi - ((s * (f - r) - dk * ln2Lo) - f);
}

static_assert(Exp(0) == 1);
static_assert(Log(1) == 0);

}  // namespace board
