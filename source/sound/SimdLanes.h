#pragma once

// Four lanes of float, int32 and double for the voice loop (SSE2, which every x86-64 CPU
// has). The helpers reproduce the engine's scalar arithmetic operation for operation, so a
// lane computes what the scalar code computes; where the scalar code calls the C library
// (sin, tanh, pow, exp), the lane versions work in double precision and round once, which
// lands on the library's float result or next to it.
#include <emmintrin.h>

#include <cstdint>
#include <initializer_list>

namespace qel_chords::simd
{
struct Float4
{
    __m128 v;
    Float4() noexcept : v (_mm_setzero_ps()) {}
    Float4 (__m128 x) noexcept : v (x) {}
    Float4 (float x) noexcept : v (_mm_set1_ps (x)) {}
    static Float4 load (const float* p) noexcept { return _mm_load_ps (p); }
    void store (float* p) const noexcept { _mm_store_ps (p, v); }
};

struct Int4
{
    __m128i v;
    Int4() noexcept : v (_mm_setzero_si128()) {}
    Int4 (__m128i x) noexcept : v (x) {}
    Int4 (int32_t x) noexcept : v (_mm_set1_epi32 (x)) {}
    static Int4 load (const int32_t* p) noexcept { return _mm_load_si128 ((const __m128i*) p); }
    void store (int32_t* p) const noexcept { _mm_store_si128 ((__m128i*) p, v); }
};

// A lane mask: all bits set or clear in each lane.
struct Mask4
{
    __m128 v;
    Mask4() noexcept : v (_mm_setzero_ps()) {}
    Mask4 (__m128 x) noexcept : v (x) {}
    static Mask4 fromInt (__m128i x) noexcept { return _mm_castsi128_ps (x); }
    __m128i i() const noexcept { return _mm_castps_si128 (v); }
};

// Four doubles as two pairs.
struct Double4
{
    __m128d lo, hi;
    Double4() noexcept : lo (_mm_setzero_pd()), hi (_mm_setzero_pd()) {}
    Double4 (__m128d a, __m128d b) noexcept : lo (a), hi (b) {}
    Double4 (double x) noexcept : lo (_mm_set1_pd (x)), hi (_mm_set1_pd (x)) {}
    static Double4 load (const double* p) noexcept { return { _mm_load_pd (p), _mm_load_pd (p + 2) }; }
    void store (double* p) const noexcept
    {
        _mm_store_pd (p, lo);
        _mm_store_pd (p + 2, hi);
    }
};

// ---------------------------------------------------------------------------------------------
// Float lanes

inline Float4 operator+ (Float4 a, Float4 b) noexcept { return _mm_add_ps (a.v, b.v); }
inline Float4 operator- (Float4 a, Float4 b) noexcept { return _mm_sub_ps (a.v, b.v); }
inline Float4 operator* (Float4 a, Float4 b) noexcept { return _mm_mul_ps (a.v, b.v); }
inline Float4 operator/ (Float4 a, Float4 b) noexcept { return _mm_div_ps (a.v, b.v); }
inline Float4 operator- (Float4 a) noexcept { return _mm_xor_ps (a.v, _mm_set1_ps (-0.0f)); }
inline Float4& operator+= (Float4& a, Float4 b) noexcept { return a = a + b; }
inline Float4& operator-= (Float4& a, Float4 b) noexcept { return a = a - b; }
inline Float4& operator*= (Float4& a, Float4 b) noexcept { return a = a * b; }

inline Mask4 operator<(Float4 a, Float4 b) noexcept { return _mm_cmplt_ps (a.v, b.v); }
inline Mask4 operator<= (Float4 a, Float4 b) noexcept { return _mm_cmple_ps (a.v, b.v); }
inline Mask4 operator> (Float4 a, Float4 b) noexcept { return _mm_cmpgt_ps (a.v, b.v); }
inline Mask4 operator>= (Float4 a, Float4 b) noexcept { return _mm_cmpge_ps (a.v, b.v); }
inline Mask4 operator== (Float4 a, Float4 b) noexcept { return _mm_cmpeq_ps (a.v, b.v); }
inline Mask4 operator!= (Float4 a, Float4 b) noexcept { return _mm_cmpneq_ps (a.v, b.v); }

inline Mask4 operator& (Mask4 a, Mask4 b) noexcept { return _mm_and_ps (a.v, b.v); }
inline Mask4 operator| (Mask4 a, Mask4 b) noexcept { return _mm_or_ps (a.v, b.v); }
inline Mask4 operator^ (Mask4 a, Mask4 b) noexcept { return _mm_xor_ps (a.v, b.v); }
inline Mask4 operator~(Mask4 a) noexcept { return _mm_xor_ps (a.v, _mm_castsi128_ps (_mm_set1_epi32 (-1))); }
inline Mask4& operator|= (Mask4& a, Mask4 b) noexcept { return a = a | b; }
inline Mask4& operator&= (Mask4& a, Mask4 b) noexcept { return a = a & b; }
inline Mask4 andNot (Mask4 a, Mask4 b) noexcept { return _mm_andnot_ps (b.v, a.v); } // a and not b

inline int bits (Mask4 m) noexcept { return _mm_movemask_ps (m.v); }
inline bool any (Mask4 m) noexcept { return bits (m) != 0; }
inline bool all (Mask4 m) noexcept { return bits (m) == 0xF; }
inline bool none (Mask4 m) noexcept { return bits (m) == 0; }
inline Mask4 maskOf (int laneBits) noexcept
{
    const __m128i bit = _mm_setr_epi32 (1, 2, 4, 8);
    return Mask4::fromInt (_mm_cmpeq_epi32 (_mm_and_si128 (_mm_set1_epi32 (laneBits), bit), bit));
}
inline Mask4 allLanes() noexcept { return Mask4::fromInt (_mm_set1_epi32 (-1)); }

inline Float4 select (Mask4 m, Float4 a, Float4 b) noexcept { return _mm_or_ps (_mm_and_ps (m.v, a.v), _mm_andnot_ps (m.v, b.v)); }
inline Int4 select (Mask4 m, Int4 a, Int4 b) noexcept
{
    return _mm_or_si128 (_mm_and_si128 (m.i(), a.v), _mm_andnot_si128 (m.i(), b.v));
}
inline Float4 maskOut (Mask4 m, Float4 a) noexcept { return _mm_and_ps (m.v, a.v); } // a where m, else +0

// minf (a, b) = b < a ? b : a and maxf (a, b) = a < b ? b : a, NaN and signed zeros included.
inline Float4 minf (Float4 a, Float4 b) noexcept { return _mm_min_ps (b.v, a.v); }
inline Float4 maxf (Float4 a, Float4 b) noexcept { return _mm_max_ps (b.v, a.v); }
// clampf (v, low, high) for low <= high: a NaN stays NaN, as in the scalar form.
inline Float4 clampf (Float4 v, Float4 low, Float4 high) noexcept { return _mm_max_ps (low.v, _mm_min_ps (high.v, v.v)); }
inline Float4 fabs (Float4 a) noexcept { return _mm_andnot_ps (_mm_set1_ps (-0.0f), a.v); }
inline Float4 copysign (Float4 magnitude, Float4 sign) noexcept
{
    const __m128 s = _mm_set1_ps (-0.0f);
    return _mm_or_ps (_mm_andnot_ps (s, magnitude.v), _mm_and_ps (s, sign.v));
}
inline Mask4 isFinite (Float4 a) noexcept
{
    const __m128i e = _mm_set1_epi32 (0x7f800000);
    return ~Mask4::fromInt (_mm_cmpeq_epi32 (_mm_and_si128 (_mm_castps_si128 (a.v), e), e));
}
inline Mask4 isNan (Float4 a) noexcept { return _mm_cmpunord_ps (a.v, a.v); }
// finiteOr (v, fallback)
inline Float4 finiteOr (Float4 v, Float4 fallback) noexcept { return select (isFinite (v), v, fallback); }
inline Float4 smoothstep (Float4 x) noexcept { return x * x * (Float4 (3.0f) - Float4 (2.0f) * x); }

// Lane by lane access, for the rare per-voice steps.
inline float lane (Float4 a, int i) noexcept
{
    alignas (16) float t[4];
    a.store (t);
    return t[i];
}
inline Float4 withLane (Float4 a, int i, float x) noexcept
{
    alignas (16) float t[4];
    a.store (t);
    t[i] = x;
    return Float4::load (t);
}

inline Float4 sqrt (Float4 a) noexcept { return _mm_sqrt_ps (a.v); }

// ---------------------------------------------------------------------------------------------
// Int lanes

inline Int4 operator+ (Int4 a, Int4 b) noexcept { return _mm_add_epi32 (a.v, b.v); }
inline Int4 operator- (Int4 a, Int4 b) noexcept { return _mm_sub_epi32 (a.v, b.v); }
inline Mask4 operator== (Int4 a, Int4 b) noexcept { return Mask4::fromInt (_mm_cmpeq_epi32 (a.v, b.v)); }
inline Mask4 operator> (Int4 a, Int4 b) noexcept { return Mask4::fromInt (_mm_cmpgt_epi32 (a.v, b.v)); }
inline Mask4 operator<(Int4 a, Int4 b) noexcept { return Mask4::fromInt (_mm_cmplt_epi32 (a.v, b.v)); }
inline Int4 truncToInt (Float4 a) noexcept { return _mm_cvttps_epi32 (a.v); } // (int32_t) x, as x86 converts
inline Float4 toFloat (Int4 a) noexcept { return _mm_cvtepi32_ps (a.v); }
inline Float4 asFloat (Int4 a) noexcept { return _mm_castsi128_ps (a.v); }
inline Int4 asInt (Float4 a) noexcept { return _mm_castps_si128 (a.v); }
// 2^e as a float for integer e in -126 .. 127.
inline Float4 powerOfTwo (Int4 e) noexcept { return _mm_castsi128_ps (_mm_slli_epi32 (_mm_add_epi32 (e.v, _mm_set1_epi32 (127)), 23)); }
inline Int4 shiftRight8 (Int4 a) noexcept { return _mm_srli_epi32 (a.v, 8); }
// 32-bit products, wrapping (SSE2 has only the even-lane 32 x 32 -> 64 multiply).
inline Int4 mulLow (Int4 a, Int4 b) noexcept
{
    const __m128i even = _mm_mul_epu32 (a.v, b.v);
    const __m128i odd = _mm_mul_epu32 (_mm_srli_epi64 (a.v, 32), _mm_srli_epi64 (b.v, 32));
    return _mm_unpacklo_epi32 (_mm_shuffle_epi32 (even, _MM_SHUFFLE (0, 0, 2, 0)), _mm_shuffle_epi32 (odd, _MM_SHUFFLE (0, 0, 2, 0)));
}

// ---------------------------------------------------------------------------------------------
// Double lanes

inline Double4 operator+ (Double4 a, Double4 b) noexcept { return { _mm_add_pd (a.lo, b.lo), _mm_add_pd (a.hi, b.hi) }; }
inline Double4 operator- (Double4 a, Double4 b) noexcept { return { _mm_sub_pd (a.lo, b.lo), _mm_sub_pd (a.hi, b.hi) }; }
inline Double4 operator* (Double4 a, Double4 b) noexcept { return { _mm_mul_pd (a.lo, b.lo), _mm_mul_pd (a.hi, b.hi) }; }
inline Double4 operator/ (Double4 a, Double4 b) noexcept { return { _mm_div_pd (a.lo, b.lo), _mm_div_pd (a.hi, b.hi) }; }

inline Double4 toDouble (Float4 a) noexcept { return { _mm_cvtps_pd (a.v), _mm_cvtps_pd (_mm_movehl_ps (a.v, a.v)) }; }
inline Float4 toFloat (Double4 a) noexcept { return _mm_movelh_ps (_mm_cvtpd_ps (a.lo), _mm_cvtpd_ps (a.hi)); }

// A float-lane mask widened to the double lanes.
struct DoubleMask4
{
    __m128d lo, hi;
};
inline DoubleMask4 widen (Mask4 m) noexcept { return { _mm_castps_pd (_mm_unpacklo_ps (m.v, m.v)), _mm_castps_pd (_mm_unpackhi_ps (m.v, m.v)) }; }
inline Double4 select (DoubleMask4 m, Double4 a, Double4 b) noexcept
{
    return { _mm_or_pd (_mm_and_pd (m.lo, a.lo), _mm_andnot_pd (m.lo, b.lo)), _mm_or_pd (_mm_and_pd (m.hi, a.hi), _mm_andnot_pd (m.hi, b.hi)) };
}
inline Double4 select (Mask4 m, Double4 a, Double4 b) noexcept { return select (widen (m), a, b); }
inline Mask4 narrow (__m128d lo, __m128d hi) noexcept
{
    return _mm_shuffle_ps (_mm_castpd_ps (lo), _mm_castpd_ps (hi), _MM_SHUFFLE (2, 0, 2, 0));
}
inline Mask4 operator> (Double4 a, Double4 b) noexcept { return narrow (_mm_cmpgt_pd (a.lo, b.lo), _mm_cmpgt_pd (a.hi, b.hi)); }
inline Mask4 operator<(Double4 a, Double4 b) noexcept { return narrow (_mm_cmplt_pd (a.lo, b.lo), _mm_cmplt_pd (a.hi, b.hi)); }
inline Mask4 operator<= (Double4 a, Double4 b) noexcept { return narrow (_mm_cmple_pd (a.lo, b.lo), _mm_cmple_pd (a.hi, b.hi)); }
inline Double4 fabs (Double4 a) noexcept
{
    const __m128d s = _mm_set1_pd (-0.0);
    return { _mm_andnot_pd (s, a.lo), _mm_andnot_pd (s, a.hi) };
}
inline Double4 copysign (Double4 magnitude, Double4 sign) noexcept
{
    const __m128d s = _mm_set1_pd (-0.0);
    return { _mm_or_pd (_mm_andnot_pd (s, magnitude.lo), _mm_and_pd (s, sign.lo)), _mm_or_pd (_mm_andnot_pd (s, magnitude.hi), _mm_and_pd (s, sign.hi)) };
}
// mind (a, b) = b < a ? b : a; maxd (a, b) = a < b ? b : a.
inline Double4 mind (Double4 a, Double4 b) noexcept { return { _mm_min_pd (b.lo, a.lo), _mm_min_pd (b.hi, a.hi) }; }
inline Double4 maxd (Double4 a, Double4 b) noexcept { return { _mm_max_pd (b.lo, a.lo), _mm_max_pd (b.hi, a.hi) }; }
inline Mask4 isFinite (Double4 a) noexcept
{
    // |x| < infinity is false for infinities and NaN.
    const __m128d inf = _mm_set1_pd (__builtin_inf());
    const Double4 m = fabs (a);
    return narrow (_mm_cmplt_pd (m.lo, inf), _mm_cmplt_pd (m.hi, inf));
}

// ---------------------------------------------------------------------------------------------
// The engine's own arithmetic helpers, lane for lane (EngineMath.h)

// fastExp2, including its ends: NaN stays NaN, below -126 gives 0, above 127 infinity.
inline Float4 fastExp2 (Float4 x) noexcept
{
    const Float4 t = x + Float4 (0.5f);
    Int4 r = truncToInt (t);
    r = r + Int4 ((toFloat (r) > t).i()); // a true mask is -1: one step down
    const Float4 f = x - toFloat (r);
    const Float4 f2 = f * f;
    const Float4 f4 = f2 * f2;
    const Float4 p01 = Float4 (1.0f) + f * Float4 (0.6931471806f);
    const Float4 p23 = Float4 (0.2402265070f) + f * Float4 (0.0555041087f);
    const Float4 p45 = Float4 (0.0096181291f) + f * Float4 (0.0013333558f);
    const Float4 p = (p01 + f2 * p23) + f4 * (p45 + f2 * Float4 (0.0001540353f));
    const Int4 e = _mm_slli_epi32 ((r + Int4 (127)).v, 23);
    Float4 y = p * asFloat (e);
    const Mask4 low = ~(x > Float4 (-126.0f));
    y = select (low, select (isNan (x), x, Float4 (0.0f)), y);
    return select (x > Float4 (127.0f), Float4 (__builtin_inff()), y);
}

// detail::tanhWith with the exp of the caller's choosing.
template <typename ExpOfTwiceA>
inline Float4 tanhWith (Float4 x, ExpOfTwiceA expOfTwiceA) noexcept
{
    const Float4 a = fabs (x);
    const Float4 a2 = a * a;
    const Float4 series = a * (Float4 (1.0f) + a2 * (Float4 (-1.0f / 3.0f) + a2 * (Float4 (2.0f / 15.0f) - a2 * Float4 (17.0f / 315.0f))));
    const Float4 e = expOfTwiceA (a);
    Float4 y = (e - Float4 (1.0f)) / (e + Float4 (1.0f));
    y = select (a < Float4 (0.05f), series, y);
    y = select (a > Float4 (9.0f), Float4 (1.0f), y);
    return copysign (y, x);
}

inline Float4 fastTanhNoLibm (Float4 x) noexcept
{
    return tanhWith (x, [] (Float4 a) noexcept { return fastExp2 (Float4 (2.8853900818f) * a); });
}

inline DoubleMask4 greaterThan (Double4 a, Double4 b) noexcept { return { _mm_cmpgt_pd (a.lo, b.lo), _mm_cmpgt_pd (a.hi, b.hi) }; }

// fastTanRatio in double.
inline void fastTanRatio (Double4 x, Double4& num, Double4& den) noexcept
{
    const Double4 quarterPi (0.78539816339744830962), halfPi (1.57079632679489661923);
    const DoubleMask4 folded = greaterThan (x, quarterPi);
    const Double4 y = select (folded, halfPi - x, x);
    const Double4 y2 = y * y;
    const Double4 y4 = y2 * y2;
    const Double4 n = y * ((Double4 (135135.0) - Double4 (17325.0) * y2) + y4 * (Double4 (378.0) - y2));
    const Double4 d = (Double4 (135135.0) - Double4 (62370.0) * y2) + y4 * (Double4 (3150.0) - Double4 (28.0) * y2);
    num = select (folded, d, n);
    den = select (folded, n, d);
}

// ---------------------------------------------------------------------------------------------
// The C library's functions, in double and rounded once (out of line: long, and called from
// many places of the voice loop)

namespace detail
{
inline __m128d roundToInt (__m128d x, __m128i& n) noexcept
{
    n = _mm_cvtpd_epi32 (x); // to nearest, in the two low lanes
    return _mm_cvtepi32_pd (n);
}

// 2^n for the integers n in the two low lanes (-1022 .. 1023).
inline __m128d pow2 (__m128i n) noexcept
{
    const __m128i biased = _mm_add_epi32 (n, _mm_set1_epi32 (1023));
    const __m128i wide = _mm_unpacklo_epi32 (biased, _mm_setzero_si128());
    return _mm_castsi128_pd (_mm_slli_epi64 (wide, 52));
}

// 2^y for |y| below about 1000, relative error near 1e-16.
inline __m128d exp2Pair (__m128d y) noexcept
{
    y = _mm_min_pd (_mm_max_pd (y, _mm_set1_pd (-1020.0)), _mm_set1_pd (1020.0));
    __m128i n;
    const __m128d f = _mm_mul_pd (_mm_sub_pd (y, roundToInt (y, n)), _mm_set1_pd (0.69314718055994530942)); // |f| <= ln2 / 2
    // e^f by its Taylor series to f^11 (the next term is below 1e-14).
    __m128d p = _mm_set1_pd (1.0 / 39916800.0);
    const double c[] = { 1.0 / 3628800.0, 1.0 / 362880.0, 1.0 / 40320.0, 1.0 / 5040.0, 1.0 / 720.0, 1.0 / 120.0, 1.0 / 24.0, 1.0 / 6.0, 0.5, 1.0, 1.0 };
    for (double k : c)
        p = _mm_add_pd (_mm_mul_pd (p, f), _mm_set1_pd (k));
    return _mm_mul_pd (p, pow2 (n));
}

// The reduction of y = ln2 * f loses about one ulp of f; exp2 of a product keeps the
// argument exact where it matters (pow), exp multiplies by log2(e) first.
inline __m128d expPair (__m128d x) noexcept { return exp2Pair (_mm_mul_pd (x, _mm_set1_pd (1.4426950408889634074))); }

// log2 of positive normal floats held as doubles, through log2(m) = 2/ln2 atanh((m-1)/(m+1)).
inline __m128d log2Pair (__m128d x) noexcept
{
    const __m128i bits = _mm_castpd_si128 (x);
    // Exponent and mantissa from the 64-bit pattern (positive, normal).
    const __m128i exponentField = _mm_srli_epi64 (bits, 52);
    const __m128i exponent = _mm_sub_epi32 (_mm_shuffle_epi32 (exponentField, _MM_SHUFFLE (3, 1, 2, 0)), _mm_set1_epi32 (1023));
    const __m128i mantissaBits = _mm_or_si128 (_mm_and_si128 (bits, _mm_set1_epi64x (0x000FFFFFFFFFFFFFll)), _mm_set1_epi64x (0x3FF0000000000000ll));
    __m128d m = _mm_castsi128_pd (mantissaBits); // 1 .. 2
    __m128d e = _mm_cvtepi32_pd (exponent);
    const __m128d big = _mm_cmpgt_pd (m, _mm_set1_pd (1.41421356237309504880));
    m = _mm_or_pd (_mm_and_pd (big, _mm_mul_pd (m, _mm_set1_pd (0.5))), _mm_andnot_pd (big, m));
    e = _mm_add_pd (e, _mm_and_pd (big, _mm_set1_pd (1.0)));
    const __m128d s = _mm_div_pd (_mm_sub_pd (m, _mm_set1_pd (1.0)), _mm_add_pd (m, _mm_set1_pd (1.0))); // |s| < 0.1716
    const __m128d s2 = _mm_mul_pd (s, s);
    __m128d p = _mm_set1_pd (1.0 / 15.0); // to s^15: the next term is below 1e-14
    for (double k : { 1.0 / 13.0, 1.0 / 11.0, 1.0 / 9.0, 1.0 / 7.0, 1.0 / 5.0, 1.0 / 3.0, 1.0 })
        p = _mm_add_pd (_mm_mul_pd (p, s2), _mm_set1_pd (k));
    return _mm_add_pd (e, _mm_mul_pd (_mm_mul_pd (p, s), _mm_set1_pd (2.8853900817779268147))); // 2 / ln2
}

// sin(x) for 0 <= x < 8 (an oscillator's 2 pi p).
inline __m128d sinPair (__m128d x) noexcept
{
    __m128i q;
    const __m128d k = roundToInt (_mm_mul_pd (x, _mm_set1_pd (0.63661977236758134308)), q); // x / (pi/2)
    // x - k pi/2 with pi/2 in three parts; the first has trailing zero bits, so k times it is exact.
    __m128d r = _mm_sub_pd (x, _mm_mul_pd (k, _mm_set1_pd (1.57079632673412561417e+00)));
    r = _mm_sub_pd (r, _mm_mul_pd (k, _mm_set1_pd (6.07710050650619224932e-11)));
    r = _mm_sub_pd (r, _mm_mul_pd (k, _mm_set1_pd (2.02226624879595063154e-21)));
    const __m128d r2 = _mm_mul_pd (r, r);
    __m128d s = _mm_set1_pd (-1.0 / 1307674368000.0);
    for (double c : { 1.0 / 6227020800.0, -1.0 / 39916800.0, 1.0 / 362880.0, -1.0 / 5040.0, 1.0 / 120.0, -1.0 / 6.0 })
        s = _mm_add_pd (_mm_mul_pd (s, r2), _mm_set1_pd (c));
    s = _mm_add_pd (r, _mm_mul_pd (_mm_mul_pd (s, r2), r));
    __m128d c = _mm_set1_pd (1.0 / 20922789888000.0);
    for (double t : { -1.0 / 87178291200.0, 1.0 / 479001600.0, -1.0 / 3628800.0, 1.0 / 40320.0, -1.0 / 720.0, 1.0 / 24.0, -0.5, 1.0 })
        c = _mm_add_pd (_mm_mul_pd (c, r2), _mm_set1_pd (t));
    // Quadrant q: sin r, cos r, -sin r, -cos r.
    const __m128i qw = _mm_shuffle_epi32 (q, _MM_SHUFFLE (1, 1, 0, 0));
    const __m128d useCos = _mm_castsi128_pd (_mm_cmpeq_epi32 (_mm_and_si128 (qw, _mm_set1_epi32 (1)), _mm_set1_epi32 (1)));
    const __m128d negate = _mm_castsi128_pd (_mm_slli_epi64 (_mm_and_si128 (_mm_srli_epi32 (qw, 1), _mm_set_epi32 (0, 1, 0, 1)), 63));
    const __m128d v = _mm_or_pd (_mm_and_pd (useCos, c), _mm_andnot_pd (useCos, s));
    return _mm_xor_pd (v, negate);
}

// tanh(a) for a >= 0.
inline __m128d tanhPairNonNegative (__m128d a) noexcept
{
    const __m128d a2 = _mm_mul_pd (a, a);
    const __m128d series = _mm_mul_pd (a, _mm_add_pd (_mm_set1_pd (1.0), _mm_mul_pd (a2, _mm_add_pd (_mm_set1_pd (-1.0 / 3.0), _mm_mul_pd (a2, _mm_set1_pd (2.0 / 15.0))))));
    const __m128d e = expPair (_mm_mul_pd (_mm_min_pd (a, _mm_set1_pd (40.0)), _mm_set1_pd (2.0)));
    const __m128d big = _mm_sub_pd (_mm_set1_pd (1.0), _mm_div_pd (_mm_set1_pd (2.0), _mm_add_pd (e, _mm_set1_pd (1.0))));
    const __m128d small = _mm_cmplt_pd (a, _mm_set1_pd (1e-3));
    return _mm_or_pd (_mm_and_pd (small, series), _mm_andnot_pd (small, big));
}
} // namespace detail

// std::exp (double)
[[gnu::noinline]] inline Double4 exp (Double4 x) noexcept { return { detail::expPair (x.lo), detail::expPair (x.hi) }; }

// std::exp (float)
[[gnu::noinline]] inline Float4 expf (Float4 x) noexcept
{
    const Double4 d = toDouble (x);
    return toFloat (Double4 { detail::expPair (d.lo), detail::expPair (d.hi) });
}

// std::sin (float) for 0 <= x < 8.
[[gnu::noinline]] inline Float4 sinf (Float4 x) noexcept
{
    const Double4 d = toDouble (x);
    return toFloat (Double4 { detail::sinPair (d.lo), detail::sinPair (d.hi) });
}

// std::tanh (float)
[[gnu::noinline]] inline Float4 tanhf (Float4 x) noexcept
{
    const Double4 a = fabs (toDouble (x));
    return copysign (toFloat (Double4 { detail::tanhPairNonNegative (a.lo), detail::tanhPairNonNegative (a.hi) }), x);
}

// std::pow (x, y) (float) for x >= 0; 0 for x = 0 (y > 0), as for the oscillator's shape bend.
[[gnu::noinline]] inline Float4 powf (Float4 x, Float4 y) noexcept
{
    const Double4 dx = toDouble (x), dy = toDouble (y);
    const __m128d lo = detail::exp2Pair (_mm_mul_pd (detail::log2Pair (dx.lo), dy.lo));
    const __m128d hi = detail::exp2Pair (_mm_mul_pd (detail::log2Pair (dx.hi), dy.hi));
    return select (x == Float4 (0.0f), Float4 (0.0f), toFloat (Double4 { lo, hi }));
}

// fastTanh (double): the series near 0, 1 beyond 19, else through exp.
[[gnu::noinline]] inline Double4 fastTanh (Double4 x) noexcept
{
    const Double4 a = fabs (x);
    const Double4 a2 = a * a;
    const Double4 series = a * (Double4 (1.0) + a2 * (Double4 (-1.0 / 3.0) + a2 * (Double4 (2.0 / 15.0) - a2 * Double4 (17.0 / 315.0))));
    const Double4 e = exp (Double4 (2.0) * mind (a, Double4 (20.0)));
    Double4 y = (e - Double4 (1.0)) / (e + Double4 (1.0));
    y = select (a < Double4 (0.05), series, y);
    y = select (a > Double4 (19.0), Double4 (1.0), y);
    return copysign (y, x);
}

// fastTanh (float): through the float exp.
[[gnu::noinline]] inline Float4 fastTanh (Float4 x) noexcept
{
    return tanhWith (x, [] (Float4 a) noexcept { return expf (Float4 (2.0f) * minf (a, Float4 (10.0f))); });
}
// The family's names for the voice loop.
using F = Float4;
using I = Int4;
using M = Mask4;
using D = Double4;
using MD = DoubleMask4;
constexpr int width = 4;
} // namespace qel_chords::simd
