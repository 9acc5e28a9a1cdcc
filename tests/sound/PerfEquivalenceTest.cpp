// Faster arithmetic on the per-sample voice path must not change the sound: each
// replacement is compared with the code it replaced across its whole input range.
#include "sound/EngineMath.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace qel_chords;

namespace
{
// The filter's output limiter as it was computed with the library exp.
double limitedWithLibraryExp (double y)
{
    const double a = std::fabs (y);
    return a > 0.85 ? std::copysign (0.85 + (double) fastTanh ((float) (a - 0.85)), y) : y;
}
} // namespace

TEST (PerfEquivalence, LimiterTanhWithoutLibraryExpStaysWithinOneInAHundredThousand)
{
    double worstTanh = 0.0, worstLimited = 0.0;
    for (int i = 0; i <= 2000000; ++i)
    {
        const float x = 1.0e-5f * (float) i; // 0 .. 20, past the saturation at 9
        for (float sx : { x, -x })
        {
            const double before = fastTanh (sx);
            const double after = fastTanhNoLibm (sx);
            if (before != 0.0)
                worstTanh = std::fmax (worstTanh, std::fabs (after - before) / std::fabs (before));
            ASSERT_EQ (std::signbit (after), std::signbit (before)) << sx;
        }
        const double y = 0.85 + (double) x;
        const double before = limitedWithLibraryExp (y);
        const double after = std::copysign (0.85 + (double) fastTanhNoLibm ((float) (std::fabs (y) - 0.85)), y);
        worstLimited = std::fmax (worstLimited, std::fabs (after - before) / std::fabs (before));
    }
    EXPECT_LT (worstTanh, 1e-5);
    EXPECT_LT (worstLimited, 1e-5);
}

namespace
{
// The filter's tan term in the Horner form it had before.
void tanRatioHorner (double x, double& num, double& den)
{
    constexpr double quarterPi = 0.78539816339744830962, halfPi = 1.57079632679489661923;
    const bool folded = x > quarterPi;
    const double y = folded ? halfPi - x : x;
    const double y2 = y * y;
    const double n = y * (135135.0 + y2 * (-17325.0 + y2 * (378.0 - y2)));
    const double d = 135135.0 + y2 * (-62370.0 + y2 * (3150.0 - 28.0 * y2));
    num = folded ? d : n;
    den = folded ? n : d;
}
} // namespace

TEST (PerfEquivalence, FilterCoefficientsFromTheEstrinTanMatchTheHornerForm)
{
    // Every cutoff the filter can take (20 Hz up to 0.49 of the rate, any rate) and the
    // resonance range; the core's coefficients are formed as the filter forms them.
    constexpr double pi = 3.14159265358979323846;
    double worst = 0.0;
    for (int i = 0; i <= 200000; ++i)
    {
        const double x = pi * 0.49 * (double) i / 200000.0;
        double n0, d0, n1, d1;
        tanRatioHorner (x, n0, d0);
        fastTanRatio (x, n1, d1);
        for (double k : { 1.0 / 30.0, 0.2, 1.0, 10.0 })
        {
            const double inv0 = 1.0 / (d0 * d0 + n0 * n0 + k * n0 * d0);
            const double inv1 = 1.0 / (d1 * d1 + n1 * n1 + k * n1 * d1);
            const double before[3] = { d0 * d0 * inv0, n0 * d0 * inv0, n0 * n0 * inv0 };
            const double after[3] = { d1 * d1 * inv1, n1 * d1 * inv1, n1 * n1 * inv1 };
            for (int c = 0; c < 3; ++c)
                if (before[c] != 0.0)
                    worst = std::fmax (worst, std::fabs (after[c] - before[c]) / std::fabs (before[c]));
        }
    }
    EXPECT_LT (worst, 1e-5);
    EXPECT_LT (worst, 1e-12); // in fact only rounding apart
}
