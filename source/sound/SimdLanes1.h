/*
 * Wraps single values in types that carry the same operators and function names as the four-lane
 * set, so code written against F, I, M, D, MD and width can take either. Comparisons of values
 * yield a Mask1, and select turns a mask back into a choice between two results that are already
 * computed. The float library functions widen to double, run a kernel in detail, and narrow once
 * at the end. Nothing holds state between calls. Equality with the wide lanes rests on the order
 * of every rounding step, so regrouping a sum here, or letting the compiler fuse or reassociate
 * it, changes the last bits.
 */
#pragma once

// One lane of float, int32 and double for the voice loop: the helpers of SimdLanes.h,
// operation for operation, on single values, so a voice rendered alone computes bit for bit
// what it computes in four or eight lanes (the same IEEE operations in the same order, the
// same rounding and conversions). A lane mask is a bool. Used where a group of lanes would
// mostly compute empty lanes: a voice that sounds alone.
#include <emmintrin.h>

#include <bit>
#include <cstdint>
#include <initializer_list>

namespace qel_chords::simd1
{
struct Float1
{
    float v;
    Float1() noexcept : v (0.0f) {}
    Float1 (float x) noexcept : v (x) {}
    // Needs only the alignment of a float, where the four-lane load needs 16 bytes.
    static Float1 load (const float* p) noexcept { return *p; }
    void store (float* p) const noexcept { *p = v; }
};

struct Int1
{
    int32_t v;
    Int1() noexcept : v (0) {}
    Int1 (int32_t x) noexcept : v (x) {}
    static Int1 load (const int32_t* p) noexcept { return *p; }
    void store (int32_t* p) const noexcept { *p = v; }
};

struct Mask1
{
    bool v;
    Mask1() noexcept : v (false) {}
    Mask1 (bool x) noexcept : v (x) {}
    // Any nonzero value counts as true. The four-lane version keeps the bits as they are, so the
    // two agree only for lanes that are all zeros or all ones.
    static Mask1 fromInt (int32_t x) noexcept { return x != 0; }
    // True is -1, the integer view of an all-ones lane, so adding a mask to an Int1 subtracts one
    // where it is true; fastExp2 uses this.
    int32_t i() const noexcept { return v ? -1 : 0; }
};

struct Double1
{
    double v;
    Double1() noexcept : v (0.0) {}
    Double1 (double x) noexcept : v (x) {}
    static Double1 load (const double* p) noexcept { return *p; }
    void store (double* p) const noexcept { *p = v; }
};

// ---------------------------------------------------------------------------------------------
// Float lanes

inline Float1 operator+ (Float1 a, Float1 b) noexcept { return a.v + b.v; }
inline Float1 operator- (Float1 a, Float1 b) noexcept { return a.v - b.v; }
inline Float1 operator* (Float1 a, Float1 b) noexcept { return a.v * b.v; }
inline Float1 operator/ (Float1 a, Float1 b) noexcept { return a.v / b.v; }
// Flips the sign bit rather than computing 0 - a, so +0 becomes -0 and a NaN changes sign too, as
// with the packed xor.
inline Float1 operator- (Float1 a) noexcept { return std::bit_cast<float> (std::bit_cast<uint32_t> (a.v) ^ 0x80000000u); }
inline Float1& operator+= (Float1& a, Float1 b) noexcept { return a = a + b; }
inline Float1& operator-= (Float1& a, Float1 b) noexcept { return a = a - b; }
inline Float1& operator*= (Float1& a, Float1 b) noexcept { return a = a * b; }

inline Mask1 operator<(Float1 a, Float1 b) noexcept { return a.v < b.v; }
inline Mask1 operator<= (Float1 a, Float1 b) noexcept { return a.v <= b.v; }
inline Mask1 operator> (Float1 a, Float1 b) noexcept { return a.v > b.v; }
inline Mask1 operator>= (Float1 a, Float1 b) noexcept { return a.v >= b.v; }
inline Mask1 operator== (Float1 a, Float1 b) noexcept { return a.v == b.v; }
inline Mask1 operator!= (Float1 a, Float1 b) noexcept { return a.v != b.v; } // true for NaN, as cmpneq

inline Mask1 operator& (Mask1 a, Mask1 b) noexcept { return a.v && b.v; }
inline Mask1 operator| (Mask1 a, Mask1 b) noexcept { return a.v || b.v; }
inline Mask1 operator^ (Mask1 a, Mask1 b) noexcept { return a.v != b.v; }
inline Mask1 operator~(Mask1 a) noexcept { return ! a.v; }
inline Mask1& operator|= (Mask1& a, Mask1 b) noexcept { return a = a | b; }
inline Mask1& operator&= (Mask1& a, Mask1 b) noexcept { return a = a & b; }
inline Mask1 andNot (Mask1 a, Mask1 b) noexcept { return a.v && ! b.v; } // a and not b

// A full mask is 1 here but 0xF in four lanes, so code meant for both widths has to test with
// all() and not compare bits with a constant.
inline int bits (Mask1 m) noexcept { return m.v ? 1 : 0; }
inline bool any (Mask1 m) noexcept { return m.v; }
inline bool all (Mask1 m) noexcept { return m.v; }
inline bool none (Mask1 m) noexcept { return ! m.v; }
// Looks at bit 0 alone: 3 gives true, 2 gives false.
inline Mask1 maskOf (int laneBits) noexcept { return (laneBits & 1) != 0; }
inline Mask1 allLanes() noexcept { return true; }

// Both arguments are evaluated before the call, so select skips no work; a NaN or infinity in the
// value not chosen simply drops out.
inline Float1 select (Mask1 m, Float1 a, Float1 b) noexcept { return m.v ? a : b; }
inline Int1 select (Mask1 m, Int1 a, Int1 b) noexcept { return m.v ? a : b; }
inline Float1 maskOut (Mask1 m, Float1 a) noexcept { return m.v ? a : Float1 (0.0f); } // a where m, else +0

// minf (a, b) = b < a ? b : a and maxf (a, b) = a < b ? b : a, as minps and maxps order them.
inline Float1 minf (Float1 a, Float1 b) noexcept { return b.v < a.v ? b : a; }
// A comparison with NaN is false, so the first argument comes back: maxf (NaN, 1) is NaN but maxf
// (1, NaN) is 1. Swapping the arguments therefore changes results, and minf behaves alike.
inline Float1 maxf (Float1 a, Float1 b) noexcept { return a.v < b.v ? b : a; }
// A NaN in v fails both comparisons and passes through. Should low exceed high, an ordinary v
// gives low, because the lower bound is applied last.
inline Float1 clampf (Float1 v, Float1 low, Float1 high) noexcept
{
    const Float1 m = high.v < v.v ? high : v; // minps (high, v)
    return low.v > m.v ? low : m;             // maxps (low, m)
}
inline Float1 fabs (Float1 a) noexcept { return std::bit_cast<float> (std::bit_cast<uint32_t> (a.v) & 0x7fffffffu); }
// Works on the bits, so a sign of -0 carries over: copysign (0, -0) is -0.
inline Float1 copysign (Float1 magnitude, Float1 sign) noexcept
{
    return std::bit_cast<float> ((std::bit_cast<uint32_t> (magnitude.v) & 0x7fffffffu) | (std::bit_cast<uint32_t> (sign.v) & 0x80000000u));
}
// An exponent field of all ones means infinity or NaN.
inline Mask1 isFinite (Float1 a) noexcept { return (std::bit_cast<uint32_t> (a.v) & 0x7f800000u) != 0x7f800000u; }
inline Mask1 isNan (Float1 a) noexcept { return a.v != a.v; }
inline Float1 finiteOr (Float1 v, Float1 fallback) noexcept { return select (isFinite (v), v, fallback); }
// Does not clamp: x is expected in 0 .. 1. For x = 0.25 it gives 0.0625 * 2.5 = 0.15625.
inline Float1 smoothstep (Float1 x) noexcept { return x * x * (Float1 (3.0f) - Float1 (2.0f) * x); }
inline float lane (Float1 a, int) noexcept { return a.v; }
// The one lane is the whole value, so the old value and the index play no part.
inline Float1 withLane (Float1, int, float x) noexcept { return x; }
// The scalar SSE root rounds exactly like the packed one and gives NaN for a negative input.
inline Float1 sqrt (Float1 a) noexcept { return _mm_cvtss_f32 (_mm_sqrt_ss (_mm_set_ss (a.v))); }

// ---------------------------------------------------------------------------------------------
// Int lanes (wrapping, as the packed instructions wrap)

inline Int1 operator+ (Int1 a, Int1 b) noexcept { return (int32_t) ((uint32_t) a.v + (uint32_t) b.v); }
// Goes through unsigned because signed overflow is undefined in C++: INT32_MIN - 1 becomes
// INT32_MAX.
inline Int1 operator- (Int1 a, Int1 b) noexcept { return (int32_t) ((uint32_t) a.v - (uint32_t) b.v); }
inline Mask1 operator== (Int1 a, Int1 b) noexcept { return a.v == b.v; }
inline Mask1 operator> (Int1 a, Int1 b) noexcept { return a.v > b.v; }
inline Mask1 operator<(Int1 a, Int1 b) noexcept { return a.v < b.v; }
// (int32_t) x as x86 converts: out of range and NaN give INT32_MIN.
inline Int1 truncToInt (Float1 a) noexcept { return _mm_cvttss_si32 (_mm_set_ss (a.v)); }
// Converts the number, rounding above 2^24 (16777217 becomes 16777216), whereas asFloat below
// reinterprets the bits.
inline Float1 toFloat (Int1 a) noexcept { return (float) a.v; }
inline Float1 asFloat (Int1 a) noexcept { return std::bit_cast<float> (a.v); }
inline Int1 asInt (Float1 a) noexcept { return std::bit_cast<int32_t> (a.v); }
// Puts e + 127 into the exponent field: e = 3 gives 130 << 23, which is 8.0f. Just outside -126 ..
// 127 the pattern becomes 0 (e = -127) or infinity (e = 128).
inline Float1 powerOfTwo (Int1 e) noexcept { return std::bit_cast<float> (((uint32_t) e.v + 127u) << 23); }
// A logical shift: zeros come in at the top even for negative input, so -1 gives 0x00FFFFFF. The
// result fits 24 bits and converts to float exactly.
inline Int1 shiftRight8 (Int1 a) noexcept { return (int32_t) ((uint32_t) a.v >> 8); }
inline Int1 mulLow (Int1 a, Int1 b) noexcept { return (int32_t) ((uint32_t) a.v * (uint32_t) b.v); }

// ---------------------------------------------------------------------------------------------
// Double lanes

inline Double1 operator+ (Double1 a, Double1 b) noexcept { return a.v + b.v; }
inline Double1 operator- (Double1 a, Double1 b) noexcept { return a.v - b.v; }
inline Double1 operator* (Double1 a, Double1 b) noexcept { return a.v * b.v; }
inline Double1 operator/ (Double1 a, Double1 b) noexcept { return a.v / b.v; }

inline Double1 toDouble (Float1 a) noexcept { return (double) a.v; }
inline Float1 toFloat (Double1 a) noexcept { return (float) a.v; }

using DoubleMask1 = Mask1;
inline DoubleMask1 widen (Mask1 m) noexcept { return m; }
// DoubleMask1 is only another name for Mask1, so this one overload stands for both of the
// four-lane ones.
inline Double1 select (Mask1 m, Double1 a, Double1 b) noexcept { return m.v ? a : b; }
inline Mask1 operator> (Double1 a, Double1 b) noexcept { return a.v > b.v; }
inline Mask1 operator<(Double1 a, Double1 b) noexcept { return a.v < b.v; }
inline Mask1 operator<= (Double1 a, Double1 b) noexcept { return a.v <= b.v; }
inline Double1 fabs (Double1 a) noexcept { return std::bit_cast<double> (std::bit_cast<uint64_t> (a.v) & 0x7fffffffffffffffull); }
inline Double1 copysign (Double1 magnitude, Double1 sign) noexcept
{
    return std::bit_cast<double> ((std::bit_cast<uint64_t> (magnitude.v) & 0x7fffffffffffffffull) | (std::bit_cast<uint64_t> (sign.v) & 0x8000000000000000ull));
}
inline Double1 mind (Double1 a, Double1 b) noexcept { return b.v < a.v ? b : a; }
inline Double1 maxd (Double1 a, Double1 b) noexcept { return a.v < b.v ? b : a; }
inline Mask1 isFinite (Double1 a) noexcept { return fabs (a).v < __builtin_inf(); }

// ---------------------------------------------------------------------------------------------
// The engine's own arithmetic helpers (EngineMath.h), as SimdLanes.h computes them

inline Float1 fastExp2 (Float1 x) noexcept
{
    // Splits x into the nearest integer r and a rest f of at most about half, then multiplies a
    // polynomial for 2^f by 2^r. For x = 2.75, t = 3.25, r = 3 and f = -0.25, giving about 0.841 *
    // 8 = 6.727.
    const Float1 t = x + Float1 (0.5f);
    Int1 r = truncToInt (t);
    // Turns truncation into floor. For x = -1.75, t = -1.25 truncates to -1, which is above t, so
    // r becomes -2 and f = 0.25.
    r = r + Int1 ((toFloat (r) > t).i()); // a true mask is -1: one step down
    const Float1 f = x - toFloat (r);
    const Float1 f2 = f * f;
    const Float1 f4 = f2 * f2;
    const Float1 p01 = Float1 (1.0f) + f * Float1 (0.6931471806f);
    const Float1 p23 = Float1 (0.2402265070f) + f * Float1 (0.0555041087f);
    const Float1 p45 = Float1 (0.0096181291f) + f * Float1 (0.0013333558f);
    const Float1 p = (p01 + f2 * p23) + f4 * (p45 + f2 * Float1 (0.0001540353f));
    // For x far out of range r is meaningless, but the arithmetic wraps harmlessly and the selects
    // below replace y.
    const Int1 e = (int32_t) ((uint32_t) (r + Int1 (127)).v << 23);
    Float1 y = p * asFloat (e);
    // Written as a negated "greater" so that NaN lands here too and the inner select can return
    // it. Exactly -126 also gives 0.
    const Mask1 low = ~(x > Float1 (-126.0f));
    y = select (low, select (isNan (x), x, Float1 (0.0f)), y);
    return select (x > Float1 (127.0f), Float1 (__builtin_inff()), y);
}

// The callable receives a = |x| and has to do the doubling itself, returning e^(2a); then tanh a =
// (e^(2a) - 1) / (e^(2a) + 1).
template <typename ExpOfTwiceA>
inline Float1 tanhWith (Float1 x, ExpOfTwiceA expOfTwiceA) noexcept
{
    const Float1 a = fabs (x);
    const Float1 a2 = a * a;
    const Float1 series = a * (Float1 (1.0f) + a2 * (Float1 (-1.0f / 3.0f) + a2 * (Float1 (2.0f / 15.0f) - a2 * Float1 (17.0f / 315.0f))));
    const Float1 e = expOfTwiceA (a);
    Float1 y = (e - Float1 (1.0f)) / (e + Float1 (1.0f));
    // For small a, e is close to 1 and e - 1 would lose most of its digits, so the odd series
    // takes over.
    y = select (a < Float1 (0.05f), series, y);
    // Beyond 9 tanh is within about 3e-8 of 1. This also replaces the NaN from infinity / infinity
    // when the exponential overflows, which with fastExp2 happens above a of about 44.
    y = select (a > Float1 (9.0f), Float1 (1.0f), y);
    return copysign (y, x);
}

inline Float1 fastTanhNoLibm (Float1 x) noexcept
{
    // The factor is 2 / ln 2, so 2^(factor * a) equals e^(2a).
    return tanhWith (x, [] (Float1 a) noexcept { return fastExp2 (Float1 (2.8853900818f) * a); });
}

inline DoubleMask1 greaterThan (Double1 a, Double1 b) noexcept { return a.v > b.v; }

// Gives tan x as num / den without dividing, for x in 0 .. pi/2. Above pi/4 it uses tan x = 1 /
// tan (pi/2 - x) and swaps the two: x = 1.2 folds to y = 0.3708, whose ratio 0.3888 turned over is
// 2.572. Only the ratio has meaning, as both parts carry a common scale, and den reaches 0 at
// pi/2.
inline void fastTanRatio (Double1 x, Double1& num, Double1& den) noexcept
{
    const Double1 quarterPi (0.78539816339744830962), halfPi (1.57079632679489661923);
    const DoubleMask1 folded = greaterThan (x, quarterPi);
    const Double1 y = select (folded, halfPi - x, x);
    const Double1 y2 = y * y;
    const Double1 y4 = y2 * y2;
    const Double1 n = y * ((Double1 (135135.0) - Double1 (17325.0) * y2) + y4 * (Double1 (378.0) - y2));
    const Double1 d = (Double1 (135135.0) - Double1 (62370.0) * y2) + y4 * (Double1 (3150.0) - Double1 (28.0) * y2);
    num = select (folded, d, n);
    den = select (folded, n, d);
}

// ---------------------------------------------------------------------------------------------
// The C library's functions, in double and rounded once, as SimdLanes.h computes them

namespace detail
{
// To nearest (the current rounding mode), as cvtpd2dq.
inline double roundToInt (double x, int32_t& n) noexcept
{
    // Rounding, not truncating, keeps the rest within half a unit, which the series in exp2One and
    // sinOne count on. Ties go to even by default, so 2.5 gives 2.
    n = _mm_cvtsd_si32 (_mm_set_sd (x));
    return (double) n;
}

// Valid for n in -1022 .. 1023; the clamp in exp2One stays inside that.
inline double pow2 (int32_t n) noexcept { return std::bit_cast<double> ((uint64_t) ((uint32_t) n + 1023u) << 52); }

inline double exp2One (double y) noexcept
{
    // Keeps n within the range of pow2. The comparison has to stay this way round: with y <
    // -1020.0 as the test, a NaN would reach the integer conversion.
    y = y > -1020.0 ? y : -1020.0; // maxpd (y, -1020): NaN gives -1020
    y = y < 1020.0 ? y : 1020.0;   // minpd (y, 1020)
    int32_t n;
    // roundToInt also sets n, which the last line needs. For y = 3.3, n = 3 and f = 0.3 * ln 2 =
    // 0.2079, so the result is 1.2311 * 8 = 9.849.
    const double f = (y - roundToInt (y, n)) * 0.69314718055994530942;
    double p = 1.0 / 39916800.0;
    // Highest power first, since each pass multiplies by f before adding; the two final ones are
    // the f term and the constant.
    const double c[] = { 1.0 / 3628800.0, 1.0 / 362880.0, 1.0 / 40320.0, 1.0 / 5040.0, 1.0 / 720.0, 1.0 / 120.0, 1.0 / 24.0, 1.0 / 6.0, 0.5, 1.0, 1.0 };
    for (double k : c)
        p = p * f + k;
    return p * pow2 (n);
}

inline double expOne (double x) noexcept { return exp2One (x * 1.4426950408889634074); }

// Expects a positive normal double, because the sign bit would otherwise end up in the exponent.
// Float subnormals qualify once widened.
inline double log2One (double x) noexcept
{
    const uint64_t bits = std::bit_cast<uint64_t> (x);
    const int32_t exponent = (int32_t) ((uint32_t) (bits >> 52) - 1023u);
    double m = std::bit_cast<double> ((bits & 0x000FFFFFFFFFFFFFull) | 0x3FF0000000000000ull); // 1 .. 2
    double e = (double) exponent;
    // Halving a large m centres it on 1 and keeps s small. For x = 12, m = 1.5 becomes 0.75 and e
    // goes from 3 to 4, giving 4 - 0.415 = 3.585. For x just below 1, e becomes 0, so nothing
    // cancels.
    const bool big = m > 1.41421356237309504880;
    m = big ? m * 0.5 : m;
    e = e + (big ? 1.0 : 0.0);
    const double s = (m - 1.0) / (m + 1.0);
    const double s2 = s * s;
    double p = 1.0 / 15.0;
    for (double k : { 1.0 / 13.0, 1.0 / 11.0, 1.0 / 9.0, 1.0 / 7.0, 1.0 / 5.0, 1.0 / 3.0, 1.0 })
        p = p * s2 + k;
    return e + (p * s) * 2.8853900817779268147;
}

inline double sinOne (double x) noexcept
{
    int32_t q;
    const double k = roundToInt (x * 0.63661977236758134308, q);
    // Subtracts k * pi/2 in three parts, largest first; a single rounded product would spoil r
    // near multiples of pi/2, where r is tiny.
    double r = x - k * 1.57079632673412561417e+00;
    r = r - k * 6.07710050650619224932e-11;
    r = r - k * 2.02226624879595063154e-21;
    const double r2 = r * r;
    double s = -1.0 / 1307674368000.0;
    for (double c : { 1.0 / 6227020800.0, -1.0 / 39916800.0, 1.0 / 362880.0, -1.0 / 5040.0, 1.0 / 120.0, -1.0 / 6.0 })
        s = s * r2 + c;
    // The leading r is added last, so a small r keeps its full precision.
    s = r + (s * r2) * r;
    double c = 1.0 / 20922789888000.0;
    for (double t : { -1.0 / 87178291200.0, 1.0 / 479001600.0, -1.0 / 3628800.0, 1.0 / 40320.0, -1.0 / 720.0, 1.0 / 24.0, -0.5, 1.0 })
        c = c * r2 + t;
    // Bit 0 of q picks cosine and bit 1 flips the sign. For x = 4, q = 3 and r = -0.7124, so the
    // result is -cos r = -0.7568.
    const double v = (q & 1) ? c : s;
    return std::bit_cast<double> (std::bit_cast<uint64_t> (v) ^ ((uint64_t) (((uint32_t) q >> 1) & 1u) << 63));
}

inline double tanhOneNonNegative (double a) noexcept
{
    const double a2 = a * a;
    const double series = a * (1.0 + a2 * (-1.0 / 3.0 + a2 * (2.0 / 15.0)));
    // The cap keeps e moderate; at 40 the quotient below is already too small to move 1.
    const double e = expOne ((a < 40.0 ? a : 40.0) * 2.0); // minpd (a, 40)
    const double big = 1.0 - 2.0 / (e + 1.0);
    return a < 1e-3 ? series : big;
}
} // namespace detail

// Inherits the clamp of exp2One, so inputs beyond about 707 in size level off at 2^1020 or 2^-1020
// instead of reaching infinity or 0. In expf the narrowing to float still yields infinity or 0
// there.
[[gnu::noinline]] inline Double1 exp (Double1 x) noexcept { return detail::expOne (x.v); }

[[gnu::noinline]] inline Float1 expf (Float1 x) noexcept { return toFloat (Double1 (detail::expOne (toDouble (x).v))); }

[[gnu::noinline]] inline Float1 sinf (Float1 x) noexcept { return toFloat (Double1 (detail::sinOne (toDouble (x).v))); }

[[gnu::noinline]] inline Float1 tanhf (Float1 x) noexcept
{
    // The kernel takes only non-negative input; the sign goes back on from x afterwards, so -0
    // stays -0.
    const Double1 a = fabs (toDouble (x));
    return copysign (toFloat (Double1 (detail::tanhOneNonNegative (a.v))), x);
}

[[gnu::noinline]] inline Float1 powf (Float1 x, Float1 y) noexcept
{
    const Double1 dx = toDouble (x), dy = toDouble (y);
    const double r = detail::exp2One (detail::log2One (dx.v) * dy.v);
    // Zero has no logarithm: log2One returns -1023 for it, and this select discards what follows
    // from that.
    return select (x == Float1 (0.0f), Float1 (0.0f), toFloat (Double1 (r)));
}

[[gnu::noinline]] inline Double1 fastTanh (Double1 x) noexcept
{
    const Double1 a = fabs (x);
    const Double1 a2 = a * a;
    const Double1 series = a * (Double1 (1.0) + a2 * (Double1 (-1.0 / 3.0) + a2 * (Double1 (2.0 / 15.0) - a2 * Double1 (17.0 / 315.0))));
    // The cap cannot alter a result, since everything above 19 is set to 1 below.
    const Double1 e = exp (Double1 (2.0) * mind (a, Double1 (20.0)));
    Double1 y = (e - Double1 (1.0)) / (e + Double1 (1.0));
    y = select (a < Double1 (0.05), series, y);
    y = select (a > Double1 (19.0), Double1 (1.0), y);
    return copysign (y, x);
}

[[gnu::noinline]] inline Float1 fastTanh (Float1 x) noexcept
{
    // Capping at 10 keeps the float exponential finite (e^20 is about 4.9e8), and tanhWith already
    // returns 1 above 9.
    return tanhWith (x, [] (Float1 a) noexcept { return expf (Float1 (2.0f) * minf (a, Float1 (10.0f))); });
}

// The family's names for the voice loop.
using F = Float1;
using I = Int1;
using M = Mask1;
using D = Double1;
using MD = DoubleMask1;
// The number of values one F holds and one load or store moves.
constexpr int width = 1;
} // namespace qel_chords::simd1
