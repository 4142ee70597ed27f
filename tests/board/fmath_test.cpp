// The sound's own exponential and logarithm against the C library's: within
// one ulp over millions of arguments in every range the sound uses and
// beyond, and exact at the points where the answer is known.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>

#include "board/fmath.h"

namespace {

// Distance in representable doubles between two finite values of one sign.
std::uint64_t ulps(double a, double b) {
    // Catches 0.0 against -0.0, whose bit patterns differ, and two equal infinities before the
    // patterns are compared.
    if (a == b) return 0;
    // For doubles of one sign, neighbouring values have neighbouring bit patterns when read as
    // integers, so the difference of the patterns counts the steps: 1.0 and the next double above
    // it are 1 apart.
    const auto ia = std::bit_cast<std::int64_t>(a), ib = std::bit_cast<std::int64_t>(b);
    // Across zero the patterns do not form one run of integers and their difference could
    // overflow, so a wrong sign returns a distance that fails every bound.
    if ((ia < 0) != (ib < 0)) return std::numeric_limits<std::uint64_t>::max();
    return ia > ib ? static_cast<std::uint64_t>(ia - ib) : static_cast<std::uint64_t>(ib - ia);
}

enum class fn { Exp, Log };

// One range of the random comparison. With LogScale the bounds pass through std::log, so Lo must
// be above 0.
struct sweep {
    const char* Name;
    fn Which;
    double Lo, Hi;  // arguments drawn uniformly from [Lo, Hi]
    bool LogScale;  // ... or uniformly in their logarithm (both positive)
};

// -h / tau of the sound's networks and oscillators lies in [-40, 0]; the
// oscillators' logarithms take arguments in [1, 200].
constexpr sweep sweeps[] = {
    {"exp near zero", fn::Exp, -1e-6, 1e-6, false},
    {"exp of the reduction's edges", fn::Exp, -1.1, 1.1, false},
    {"exp of the sound's factors", fn::Exp, -40, 0, false},
    {"exp over all finite results", fn::Exp, -708, 709.7, false},
    {"log of the oscillators' ratios", fn::Log, 1, 200, false},
    {"log near one", fn::Log, 1 - 1e-5, 1 + 1e-5, false},
    {"log below one", fn::Log, 1e-300, 1, true},
    {"log above one", fn::Log, 1, 1e300, true},
    {"log of subnormals", fn::Log, 4.9406564584124654e-324, 2.2250738585072014e-308, true},
};

TEST(FMath, WithinOneUlpOfTheCLibrary) {
    constexpr int perSweep = 1'000'000;
    // A fixed seed makes a failure repeatable. The rows share this generator, so adding or moving
    // a row changes the arguments drawn for the rows after it.
    std::mt19937_64 rng(20261216);
    for (const sweep& s : sweeps) {
        SCOPED_TRACE(s.Name);
        // A uniform draw from [1e-300, 1] would put nine in ten arguments above 0.1. Drawing the
        // logarithm instead spreads them evenly over the magnitudes.
        std::uniform_real_distribution<double> d(s.LogScale ? std::log(s.Lo) : s.Lo, s.LogScale ? std::log(s.Hi) : s.Hi);
        std::uint64_t worst = 0;
        double worstAt = 0;
        for (int i = 0; i < perSweep; i++) {
            const double x = s.LogScale ? std::exp(d(rng)) : d(rng);
            const double got = s.Which == fn::Exp ? board::Exp(x) : board::Log(x);
            const double want = s.Which == fn::Exp ? std::exp(x) : std::log(x);
            const std::uint64_t u = ulps(got, want);
            // The strict comparison keeps the first argument that reached the worst distance;
            // worstAt stays 0 when every result matched exactly.
            if (u > worst) {
                worst = u;
                worstAt = x;
            }
        }
        // Printed on success too; 17 significant digits are enough to give back the exact double.
        std::printf("%-32s max %llu ulp (at %.17g)\n", s.Name, static_cast<unsigned long long>(worst), worstAt);
        EXPECT_LE(worst, 1u) << "at " << worstAt;
    }
}

struct point {
    const char* Name;
    fn Which;
    double X, Want;
};

constexpr double inf = std::numeric_limits<double>::infinity();

TEST(FMath, KnownPoints) {
    const point points[] = {
        {"e^0", fn::Exp, 0.0, 1.0},
        {"e^-0", fn::Exp, -0.0, 1.0},
        {"e^1", fn::Exp, 1.0, 2.718281828459045},
        {"e^-1", fn::Exp, -1.0, 0.36787944117144233},
        {"e^(ln 2)", fn::Exp, 0.6931471805599453, 2.0},
        {"a large negative argument gives 0", fn::Exp, -746.0, 0.0},
        {"a huge negative argument gives 0", fn::Exp, -1e300, 0.0},
        {"minus infinity gives 0", fn::Exp, -inf, 0.0},
        {"beyond the largest double", fn::Exp, 710.0, inf},
        {"the largest finite result", fn::Exp, 709.782712893384, 1.7976931348622732e308},
        {"log 1", fn::Log, 1.0, 0.0},
        {"log 2", fn::Log, 2.0, 0.6931471805599453},
        {"log e", fn::Log, 2.718281828459045, 1.0},
        {"log 0", fn::Log, 0.0, -inf},
        {"log of infinity", fn::Log, inf, inf},
        {"log of the smallest subnormal", fn::Log, 4.9406564584124654e-324, -744.4400719213812},
        {"log of the largest double", fn::Log, 1.7976931348623157e308, 709.782712893384},
    };
    for (const point& p : points) {
        SCOPED_TRACE(p.Name);
        const double got = p.Which == fn::Exp ? board::Exp(p.X) : board::Log(p.X);
        // Zero and infinity must match exactly: ulps() puts the largest finite double one step
        // from infinity and the smallest subnormal one step from 0, so the tolerance would accept
        // both.
        if (std::isinf(p.Want) || p.Want == 0)
            EXPECT_EQ(got, p.Want);
        else
            EXPECT_LE(ulps(got, p.Want), 1u) << got;
    }
    // NaN is unequal even to itself, so these cases cannot be rows of the table and need isnan.
    EXPECT_TRUE(std::isnan(board::Log(-1.0)));
    EXPECT_TRUE(std::isnan(board::Log(std::numeric_limits<double>::quiet_NaN())));
    EXPECT_TRUE(std::isnan(board::Exp(std::numeric_limits<double>::quiet_NaN())));
}

}  // namespace
