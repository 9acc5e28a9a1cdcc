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
