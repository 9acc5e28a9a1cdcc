/*
 * Wraps 256-bit registers in small value types so that voice formulas read like scalar code while
 * running on eight lanes at once. Comparisons give masks whose lanes are all ones or all zeros,
 * and select, maskOut and bits turn those masks into per-lane choices or a plain integer, so
 * nothing branches per lane. The float versions of the C library functions widen to two quads of
 * doubles, run the polynomial kernels in detail on each quad, and narrow the result back to float.
 * There is no shared state.
 */
#pragma once

// Eight lanes of float, int32 and double for the voice loop (AVX2): the same helpers as
// SimdLanes.h, operation for operation, on 256-bit registers. Include this header only in
// code compiled for AVX2 (SynthVoiceLanesAvx2.cpp, behind the run-time CPU check), and
// only after every other header, so nothing else is built with AVX2 instructions. No FMA:
// products and sums round separately, as in the scalar code.
#include <immintrin.h>

#include <cstdint>
#include <initializer_list>

namespace qel_chords::simd8
{
struct Float8
{
    __m256 v;
    Float8() noexcept : v (_mm256_setzero_ps()) {}
    Float8 (__m256 x) noexcept : v (x) {}
    Float8 (float x) noexcept : v (_mm256_set1_ps (x)) {}
    // The address must be 32-byte aligned; the aligned load and store fault otherwise. The int and
    // double versions have the same rule.
    static Float8 load (const float* p) noexcept { return _mm256_load_ps (p); }
    void store (float* p) const noexcept { _mm256_store_ps (p, v); }
};

struct Int8
{
    __m256i v;
    Int8() noexcept : v (_mm256_setzero_si256()) {}
    Int8 (__m256i x) noexcept : v (x) {}
    Int8 (int32_t x) noexcept : v (_mm256_set1_epi32 (x)) {}
    static Int8 load (const int32_t* p) noexcept { return _mm256_load_si256 ((const __m256i*) p); }
    void store (int32_t* p) const noexcept { _mm256_store_si256 ((__m256i*) p, v); }
};

// A lane must be all ones or all zeros. The float blend looks only at the sign bit, but the
// bitwise operators and the integer blend use the other bits too, so a half-set lane would give
// different answers in different helpers.
struct Mask8
{
    __m256 v;
    Mask8() noexcept : v (_mm256_setzero_ps()) {}
    Mask8 (__m256 x) noexcept : v (x) {}
    static Mask8 fromInt (__m256i x) noexcept { return _mm256_castsi256_ps (x); }
    // The same bits seen as integers, with no conversion: a true lane reads as -1 and a false one
    // as 0, which fastExp2 uses as a number.
    __m256i i() const noexcept { return _mm256_castps_si256 (v); }
};

// Eight doubles as two quads.
struct Double8
{
    // Lanes 0 to 3 are in lo and 4 to 7 in hi. Widening, narrowing, load and store all keep this
    // order, so lane k of a Double8 belongs to lane k of a Float8.
    __m256d lo, hi;
    Double8() noexcept : lo (_mm256_setzero_pd()), hi (_mm256_setzero_pd()) {}
    Double8 (__m256d a, __m256d b) noexcept : lo (a), hi (b) {}
    Double8 (double x) noexcept : lo (_mm256_set1_pd (x)), hi (_mm256_set1_pd (x)) {}
    static Double8 load (const double* p) noexcept { return { _mm256_load_pd (p), _mm256_load_pd (p + 4) }; }
    void store (double* p) const noexcept
    {
        _mm256_store_pd (p, lo);
        _mm256_store_pd (p + 4, hi);
    }
};

// ---------------------------------------------------------------------------------------------
// Float lanes

inline Float8 operator+ (Float8 a, Float8 b) noexcept { return _mm256_add_ps (a.v, b.v); }
inline Float8 operator- (Float8 a, Float8 b) noexcept { return _mm256_sub_ps (a.v, b.v); }
inline Float8 operator* (Float8 a, Float8 b) noexcept { return _mm256_mul_ps (a.v, b.v); }
inline Float8 operator/ (Float8 a, Float8 b) noexcept { return _mm256_div_ps (a.v, b.v); }
// Flipping the sign bit turns 0 into -0, which subtracting from zero would not do.
inline Float8 operator- (Float8 a) noexcept { return _mm256_xor_ps (a.v, _mm256_set1_ps (-0.0f)); }
inline Float8& operator+= (Float8& a, Float8 b) noexcept { return a = a + b; }
inline Float8& operator-= (Float8& a, Float8 b) noexcept { return a = a - b; }
inline Float8& operator*= (Float8& a, Float8 b) noexcept { return a = a * b; }

// The SSE comparisons' predicates: ordered, except not-equal, which is true for NaN.
inline Mask8 operator<(Float8 a, Float8 b) noexcept { return _mm256_cmp_ps (a.v, b.v, _CMP_LT_OS); }
inline Mask8 operator<= (Float8 a, Float8 b) noexcept { return _mm256_cmp_ps (a.v, b.v, _CMP_LE_OS); }
inline Mask8 operator> (Float8 a, Float8 b) noexcept { return _mm256_cmp_ps (a.v, b.v, _CMP_GT_OS); }
inline Mask8 operator>= (Float8 a, Float8 b) noexcept { return _mm256_cmp_ps (a.v, b.v, _CMP_GE_OS); }
inline Mask8 operator== (Float8 a, Float8 b) noexcept { return _mm256_cmp_ps (a.v, b.v, _CMP_EQ_OQ); }
inline Mask8 operator!= (Float8 a, Float8 b) noexcept { return _mm256_cmp_ps (a.v, b.v, _CMP_NEQ_UQ); }

inline Mask8 operator& (Mask8 a, Mask8 b) noexcept { return _mm256_and_ps (a.v, b.v); }
inline Mask8 operator| (Mask8 a, Mask8 b) noexcept { return _mm256_or_ps (a.v, b.v); }
inline Mask8 operator^ (Mask8 a, Mask8 b) noexcept { return _mm256_xor_ps (a.v, b.v); }
inline Mask8 operator~(Mask8 a) noexcept { return _mm256_xor_ps (a.v, _mm256_castsi256_ps (_mm256_set1_epi32 (-1))); }
inline Mask8& operator|= (Mask8& a, Mask8 b) noexcept { return a = a | b; }
inline Mask8& operator&= (Mask8& a, Mask8 b) noexcept { return a = a & b; }
// The intrinsic inverts its first operand, so the arguments are passed swapped.
inline Mask8 andNot (Mask8 a, Mask8 b) noexcept { return _mm256_andnot_ps (b.v, a.v); } // a and not b

// Bit k is lane k: a mask true in lanes 0 and 3 gives 9.
inline int bits (Mask8 m) noexcept { return _mm256_movemask_ps (m.v); }
inline bool any (Mask8 m) noexcept { return bits (m) != 0; }
inline bool all (Mask8 m) noexcept { return bits (m) == 0xFF; }
inline bool none (Mask8 m) noexcept { return bits (m) == 0; }
// The inverse of bits: 5 gives a mask true in lanes 0 and 2. Each lane isolates its own bit and
// compares it with that bit, which widens a single bit to a whole lane of ones. Bits above the
// lowest eight are ignored.
inline Mask8 maskOf (int laneBits) noexcept
{
    const __m256i bit = _mm256_setr_epi32 (1, 2, 4, 8, 16, 32, 64, 128);
    return Mask8::fromInt (_mm256_cmpeq_epi32 (_mm256_and_si256 (_mm256_set1_epi32 (laneBits), bit), bit));
}
inline Mask8 allLanes() noexcept { return Mask8::fromInt (_mm256_set1_epi32 (-1)); }

// Takes a where the mask is true and b elsewhere; the intrinsic wants the false value first. Both
// sides are already computed for all lanes, so an unused lane may hold infinity or NaN without
// harm.
inline Float8 select (Mask8 m, Float8 a, Float8 b) noexcept { return _mm256_blendv_ps (b.v, a.v, m.v); }
struct Int8;
inline Float8 maskOut (Mask8 m, Float8 a) noexcept { return _mm256_and_ps (m.v, a.v); }

// The operands are swapped on purpose: the instruction returns its second operand when either is
// NaN, so this behaves like std::min (a, b). A NaN in a comes through, and a NaN in b gives a.
// maxf follows the same rule.
inline Float8 minf (Float8 a, Float8 b) noexcept { return _mm256_min_ps (b.v, a.v); }
inline Float8 maxf (Float8 a, Float8 b) noexcept { return _mm256_max_ps (b.v, a.v); }
// A NaN in v stays NaN, because v is the second operand of both instructions. If low is above
// high, low wins, since it is applied last.
inline Float8 clampf (Float8 v, Float8 low, Float8 high) noexcept { return _mm256_max_ps (low.v, _mm256_min_ps (high.v, v.v)); }
inline Float8 fabs (Float8 a) noexcept { return _mm256_andnot_ps (_mm256_set1_ps (-0.0f), a.v); }
inline Float8 copysign (Float8 magnitude, Float8 sign) noexcept
{
    const __m256 s = _mm256_set1_ps (-0.0f);
    return _mm256_or_ps (_mm256_andnot_ps (s, magnitude.v), _mm256_and_ps (s, sign.v));
}
// Infinity and NaN are the values whose exponent bits are all ones, so one integer comparison
// finds both.
inline Mask8 isFinite (Float8 a) noexcept
{
    const __m256i e = _mm256_set1_epi32 (0x7f800000);
    return ~Mask8::fromInt (_mm256_cmpeq_epi32 (_mm256_and_si256 (_mm256_castps_si256 (a.v), e), e));
}
inline Mask8 isNan (Float8 a) noexcept { return _mm256_cmp_ps (a.v, a.v, _CMP_UNORD_Q); }
inline Float8 finiteOr (Float8 v, Float8 fallback) noexcept { return select (isFinite (v), v, fallback); }
// Does not clamp: x must already lie in 0 to 1. There 0.5 gives 0.25 * (3 - 1) = 0.5, while 2
// would give 4 * (3 - 4) = -4.
inline Float8 smoothstep (Float8 x) noexcept { return x * x * (Float8 (3.0f) - Float8 (2.0f) * x); }
inline Float8 sqrt (Float8 a) noexcept { return _mm256_sqrt_ps (a.v); }

// ---------------------------------------------------------------------------------------------
// Int lanes

inline Int8 operator+ (Int8 a, Int8 b) noexcept { return _mm256_add_epi32 (a.v, b.v); }
inline Int8 operator- (Int8 a, Int8 b) noexcept { return _mm256_sub_epi32 (a.v, b.v); }
inline Mask8 operator== (Int8 a, Int8 b) noexcept { return Mask8::fromInt (_mm256_cmpeq_epi32 (a.v, b.v)); }
inline Mask8 operator> (Int8 a, Int8 b) noexcept { return Mask8::fromInt (_mm256_cmpgt_epi32 (a.v, b.v)); }
inline Mask8 operator<(Int8 a, Int8 b) noexcept { return Mask8::fromInt (_mm256_cmpgt_epi32 (b.v, a.v)); }
// This blend picks byte by byte, so it relies on the mask filling whole lanes.
inline Int8 select (Mask8 m, Int8 a, Int8 b) noexcept { return _mm256_blendv_epi8 (b.v, a.v, m.i()); }
// Rounds towards zero, so -1.2 gives -1. NaN and values outside the int32 range give the smallest
// int32.
inline Int8 truncToInt (Float8 a) noexcept { return _mm256_cvttps_epi32 (a.v); }
inline Float8 toFloat (Int8 a) noexcept { return _mm256_cvtepi32_ps (a.v); }
inline Float8 asFloat (Int8 a) noexcept { return _mm256_castsi256_ps (a.v); }
inline Int8 asInt (Float8 a) noexcept { return _mm256_castps_si256 (a.v); }
// Writes e straight into the exponent bits: 3 becomes 130 in that field, which reads as 8.0. Exact
// for -126 to 127; -127 gives 0 and 128 gives infinity, and beyond those the bits mean something
// else.
inline Float8 powerOfTwo (Int8 e) noexcept { return _mm256_castsi256_ps (_mm256_slli_epi32 (_mm256_add_epi32 (e.v, _mm256_set1_epi32 (127)), 23)); }
// A logical shift: zeros come in from the top, so a negative lane is treated as unsigned and -1
// becomes 16777215.
inline Int8 shiftRight8 (Int8 a) noexcept { return _mm256_srli_epi32 (a.v, 8); }
// Keeps the low 32 bits of each product, so overflow wraps.
inline Int8 mulLow (Int8 a, Int8 b) noexcept { return _mm256_mullo_epi32 (a.v, b.v); }

// ---------------------------------------------------------------------------------------------
// Double lanes

inline Double8 operator+ (Double8 a, Double8 b) noexcept { return { _mm256_add_pd (a.lo, b.lo), _mm256_add_pd (a.hi, b.hi) }; }
inline Double8 operator- (Double8 a, Double8 b) noexcept { return { _mm256_sub_pd (a.lo, b.lo), _mm256_sub_pd (a.hi, b.hi) }; }
inline Double8 operator* (Double8 a, Double8 b) noexcept { return { _mm256_mul_pd (a.lo, b.lo), _mm256_mul_pd (a.hi, b.hi) }; }
inline Double8 operator/ (Double8 a, Double8 b) noexcept { return { _mm256_div_pd (a.lo, b.lo), _mm256_div_pd (a.hi, b.hi) }; }

inline Double8 toDouble (Float8 a) noexcept { return { _mm256_cvtps_pd (_mm256_castps256_ps128 (a.v)), _mm256_cvtps_pd (_mm256_extractf128_ps (a.v, 1)) }; }
inline Float8 toFloat (Double8 a) noexcept { return _mm256_insertf128_ps (_mm256_castps128_ps256 (_mm256_cvtpd_ps (a.lo)), _mm256_cvtpd_ps (a.hi), 1); }

// A mask with 64-bit lanes, as the double blends need; a Mask8 has to go through widen first.
struct DoubleMask8
{
    __m256d lo, hi;
};
// Sign extension turns a 32-bit -1 into a 64-bit -1, so true lanes stay all ones at the new width.
inline DoubleMask8 widen (Mask8 m) noexcept
{
    const __m256i i = m.i();
    return { _mm256_castsi256_pd (_mm256_cvtepi32_epi64 (_mm256_castsi256_si128 (i))),
             _mm256_castsi256_pd (_mm256_cvtepi32_epi64 (_mm256_extracti128_si256 (i, 1))) };
}
inline Double8 select (DoubleMask8 m, Double8 a, Double8 b) noexcept { return { _mm256_blendv_pd (b.lo, a.lo, m.lo), _mm256_blendv_pd (b.hi, a.hi, m.hi) }; }
inline Double8 select (Mask8 m, Double8 a, Double8 b) noexcept { return select (widen (m), a, b); }
// Packs two quads of 64-bit masks into eight 32-bit lanes by keeping the low half of each. This
// loses nothing, as both halves of a mask lane are equal. The permutation's upper four indices are
// only filler, dropped by the cast to 128 bits.
inline Mask8 narrow (__m256d lo, __m256d hi) noexcept
{
    const __m256i low = _mm256_setr_epi32 (0, 2, 4, 6, 0, 2, 4, 6);
    const __m128i a = _mm256_castsi256_si128 (_mm256_permutevar8x32_epi32 (_mm256_castpd_si256 (lo), low));
    const __m128i b = _mm256_castsi256_si128 (_mm256_permutevar8x32_epi32 (_mm256_castpd_si256 (hi), low));
    return Mask8::fromInt (_mm256_inserti128_si256 (_mm256_castsi128_si256 (a), b, 1));
}
inline Mask8 operator> (Double8 a, Double8 b) noexcept { return narrow (_mm256_cmp_pd (a.lo, b.lo, _CMP_GT_OS), _mm256_cmp_pd (a.hi, b.hi, _CMP_GT_OS)); }
inline Mask8 operator<(Double8 a, Double8 b) noexcept { return narrow (_mm256_cmp_pd (a.lo, b.lo, _CMP_LT_OS), _mm256_cmp_pd (a.hi, b.hi, _CMP_LT_OS)); }
inline Mask8 operator<= (Double8 a, Double8 b) noexcept { return narrow (_mm256_cmp_pd (a.lo, b.lo, _CMP_LE_OS), _mm256_cmp_pd (a.hi, b.hi, _CMP_LE_OS)); }
// Unlike operator>, keeps the wide mask, so a select between doubles needs no narrowing and
// widening again.
inline DoubleMask8 greaterThan (Double8 a, Double8 b) noexcept { return { _mm256_cmp_pd (a.lo, b.lo, _CMP_GT_OS), _mm256_cmp_pd (a.hi, b.hi, _CMP_GT_OS) }; }
inline Double8 fabs (Double8 a) noexcept
{
    const __m256d s = _mm256_set1_pd (-0.0);
    return { _mm256_andnot_pd (s, a.lo), _mm256_andnot_pd (s, a.hi) };
}
inline Double8 copysign (Double8 magnitude, Double8 sign) noexcept
{
    const __m256d s = _mm256_set1_pd (-0.0);
    return { _mm256_or_pd (_mm256_andnot_pd (s, magnitude.lo), _mm256_and_pd (s, sign.lo)),
             _mm256_or_pd (_mm256_andnot_pd (s, magnitude.hi), _mm256_and_pd (s, sign.hi)) };
}
inline Double8 mind (Double8 a, Double8 b) noexcept { return { _mm256_min_pd (b.lo, a.lo), _mm256_min_pd (b.hi, a.hi) }; }
inline Double8 maxd (Double8 a, Double8 b) noexcept { return { _mm256_max_pd (b.lo, a.lo), _mm256_max_pd (b.hi, a.hi) }; }
// With the sign removed, an ordered less-than against infinity is false for both infinities and
// for NaN.
inline Mask8 isFinite (Double8 a) noexcept
{
    const __m256d inf = _mm256_set1_pd (__builtin_inf());
    const Double8 m = fabs (a);
    return narrow (_mm256_cmp_pd (m.lo, inf, _CMP_LT_OQ), _mm256_cmp_pd (m.hi, inf, _CMP_LT_OQ));
}

// ---------------------------------------------------------------------------------------------
// The engine's own arithmetic helpers, lane for lane (EngineMath.h)

inline Float8 fastExp2 (Float8 x) noexcept
{
    const Float8 t = x + Float8 (0.5f);
    Int8 r = truncToInt (t);
    // Makes the truncation a floor. For x = -1.7, t is -1.2 and truncates to -1, which is above t;
    // the true mask is the integer -1, so adding it gives r = -2 and f = 0.3.
    r = r + Int8 ((toFloat (r) > t).i());
    const Float8 f = x - toFloat (r);
    const Float8 f2 = f * f;
    const Float8 f4 = f2 * f2;
    const Float8 p01 = Float8 (1.0f) + f * Float8 (0.6931471806f);
    const Float8 p23 = Float8 (0.2402265070f) + f * Float8 (0.0555041087f);
    const Float8 p45 = Float8 (0.0096181291f) + f * Float8 (0.0013333558f);
    const Float8 p = (p01 + f2 * p23) + f4 * (p45 + f2 * Float8 (0.0001540353f));
    // Gives a valid exponent only for x above -126 and up to 127. Other lanes hold meaningless
    // bits here, and the selects below replace them.
    const Int8 e = _mm256_slli_epi32 ((r + Int8 (127)).v, 23);
    Float8 y = p * asFloat (e);
    // Written as a negated comparison so that NaN falls in here too. The next select then hands
    // NaN back as itself and flushes the other low lanes, -126 included, to 0.
    const Mask8 low = ~(x > Float8 (-126.0f));
    y = select (low, select (isNan (x), x, Float8 (0.0f)), y);
    return select (x > Float8 (127.0f), Float8 (__builtin_inff()), y);
}

// Computes tanh as (e - 1) / (e + 1) with e = exp (2a), on the magnitude, and restores the sign at
// the end. The callable receives a, not 2a, and must do the doubling itself. Near zero e - 1 would
// lose most of its digits, so below 0.05 a series takes over. Above 9 the answer is set to 1,
// which also replaces the NaN of infinity over infinity when e overflows.
template <typename ExpOfTwiceA>
inline Float8 tanhWith (Float8 x, ExpOfTwiceA expOfTwiceA) noexcept
{
    const Float8 a = fabs (x);
    const Float8 a2 = a * a;
    const Float8 series = a * (Float8 (1.0f) + a2 * (Float8 (-1.0f / 3.0f) + a2 * (Float8 (2.0f / 15.0f) - a2 * Float8 (17.0f / 315.0f))));
    const Float8 e = expOfTwiceA (a);
    Float8 y = (e - Float8 (1.0f)) / (e + Float8 (1.0f));
    y = select (a < Float8 (0.05f), series, y);
    y = select (a > Float8 (9.0f), Float8 (1.0f), y);
    return copysign (y, x);
}

inline Float8 fastTanhNoLibm (Float8 x) noexcept
{
    // The factor is 2 / ln 2, which turns exp (2a) into a power of two: a = 1 gives 2^2.885, about
    // 7.39.
    return tanhWith (x, [] (Float8 a) noexcept { return fastExp2 (Float8 (2.8853900818f) * a); });
}

// Gives tan (x) as a numerator and a denominator, leaving the division to the caller. Meant for x
// from 0 to pi/2: above pi/4 it evaluates pi/2 - x instead and swaps the two parts, since tan (x)
// = 1 / tan (pi/2 - x). For x = pi/3 the fraction at pi/6 is about 0.577, and swapped it is 1.732.
// At pi/2 the denominator goes to about 0 while the numerator stays finite.
inline void fastTanRatio (Double8 x, Double8& num, Double8& den) noexcept
{
    const Double8 quarterPi (0.78539816339744830962), halfPi (1.57079632679489661923);
    const DoubleMask8 folded = greaterThan (x, quarterPi);
    const Double8 y = select (folded, halfPi - x, x);
    const Double8 y2 = y * y;
    const Double8 y4 = y2 * y2;
    const Double8 n = y * ((Double8 (135135.0) - Double8 (17325.0) * y2) + y4 * (Double8 (378.0) - y2));
    const Double8 d = (Double8 (135135.0) - Double8 (62370.0) * y2) + y4 * (Double8 (3150.0) - Double8 (28.0) * y2);
    num = select (folded, d, n);
    den = select (folded, n, d);
}

// ---------------------------------------------------------------------------------------------
// The C library's functions, in double and rounded once (out of line: long, and called from
// many places of the voice loop)

namespace detail
{
// Returns the rounded value as a double and also writes it to n as integers. It uses the current
// rounding mode, by default to nearest with ties to even, so 2.5 gives 2. The value must fit in an
// int32.
inline __m256d roundToInt (__m256d x, __m128i& n) noexcept
{
    n = _mm256_cvtpd_epi32 (x);
    return _mm256_cvtepi32_pd (n);
}

// Builds the double from its exponent field alone: n = 3 stores 1026, which reads as 8.0. Valid
// for n from -1022 to 1023.
inline __m256d pow2 (__m128i n) noexcept
{
    const __m256i wide = _mm256_cvtepu32_epi64 (_mm_add_epi32 (n, _mm_set1_epi32 (1023)));
    return _mm256_castsi256_pd (_mm256_slli_epi64 (wide, 52));
}

// Computes 2^y as 2^n times e^f, where n is the nearest whole number and f is the rest times ln 2,
// so f stays within about 0.35 of zero and the short series is enough.
inline __m256d exp2Quad (__m256d y) noexcept
{
    // Keeps n inside the range pow2 can build. Results level off at 2^-1020 and 2^1020 instead of
    // reaching 0 or infinity; converted to float, those become 0 and infinity. A NaN lane takes
    // the lower bound.
    y = _mm256_min_pd (_mm256_max_pd (y, _mm256_set1_pd (-1020.0)), _mm256_set1_pd (1020.0));
    __m128i n;
    // roundToInt also fills n here, which the final scaling reads, so this must come first.
    const __m256d f = _mm256_mul_pd (_mm256_sub_pd (y, roundToInt (y, n)), _mm256_set1_pd (0.69314718055994530942));
    // Horner's scheme from 1/11! downwards; the last two entries of the table are 1/1! and 1/0!.
    __m256d p = _mm256_set1_pd (1.0 / 39916800.0);
    const double c[] = { 1.0 / 3628800.0, 1.0 / 362880.0, 1.0 / 40320.0, 1.0 / 5040.0, 1.0 / 720.0, 1.0 / 120.0, 1.0 / 24.0, 1.0 / 6.0, 0.5, 1.0, 1.0 };
    for (double k : c)
        p = _mm256_add_pd (_mm256_mul_pd (p, f), _mm256_set1_pd (k));
    return _mm256_mul_pd (p, pow2 (n));
}

// Shares the limits of exp2Quad, so results level off once x passes about 707 either way.
inline __m256d expQuad (__m256d x) noexcept { return exp2Quad (_mm256_mul_pd (x, _mm256_set1_pd (1.4426950408889634074))); }

// Splits x into 2^e times m and adds log2 (m) from the series in s = (m - 1) / (m + 1). For x =
// 12, e is 3 and m is 1.5, which becomes 4 and 0.75; s is -1/7, its part is about -0.415, and the
// sum is 3.585. x must be positive and normal: the sign bit would land in the exponent, and 0
// reads as -1023.
inline __m256d log2Quad (__m256d x) noexcept
{
    const __m256i bits = _mm256_castpd_si256 (x);
    const __m256i exponentField = _mm256_srli_epi64 (bits, 52);
    // The exponents fit in the low half of each 64-bit lane, so those halves are gathered into
    // four int32 for the conversion to double, which AVX2 has only for 32-bit integers.
    const __m128i packed = _mm256_castsi256_si128 (_mm256_permutevar8x32_epi32 (exponentField, _mm256_setr_epi32 (0, 2, 4, 6, 0, 2, 4, 6)));
    const __m128i exponent = _mm_sub_epi32 (packed, _mm_set1_epi32 (1023));
    const __m256i mantissaBits = _mm256_or_si256 (_mm256_and_si256 (bits, _mm256_set1_epi64x (0x000FFFFFFFFFFFFFll)), _mm256_set1_epi64x (0x3FF0000000000000ll));
    __m256d m = _mm256_castsi256_pd (mantissaBits);
    __m256d e = _mm256_cvtepi32_pd (exponent);
    // Halving m above the square root of 2 and raising e by one leaves the value unchanged, but
    // centres m on 1. That keeps s within about 0.172 of zero, which the length of the series
    // depends on.
    const __m256d big = _mm256_cmp_pd (m, _mm256_set1_pd (1.41421356237309504880), _CMP_GT_OS);
    m = _mm256_blendv_pd (m, _mm256_mul_pd (m, _mm256_set1_pd (0.5)), big);
    e = _mm256_add_pd (e, _mm256_and_pd (big, _mm256_set1_pd (1.0)));
    const __m256d s = _mm256_div_pd (_mm256_sub_pd (m, _mm256_set1_pd (1.0)), _mm256_add_pd (m, _mm256_set1_pd (1.0)));
    const __m256d s2 = _mm256_mul_pd (s, s);
    __m256d p = _mm256_set1_pd (1.0 / 15.0); // to s^15: the next term is below 1e-14
    for (double k : { 1.0 / 13.0, 1.0 / 11.0, 1.0 / 9.0, 1.0 / 7.0, 1.0 / 5.0, 1.0 / 3.0, 1.0 })
        p = _mm256_add_pd (_mm256_mul_pd (p, s2), _mm256_set1_pd (k));
    // The factor is 2 / ln 2: the series gives half the natural logarithm of m.
    return _mm256_add_pd (e, _mm256_mul_pd (_mm256_mul_pd (p, s), _mm256_set1_pd (2.8853900817779268147)));
}

// Takes out the nearest multiple q of pi/2, leaving r within about pi/4, then picks sine or cosine
// of r by the quadrant. For x = 4, q is 3 and r is about -0.712; q is odd, so the cosine 0.757 is
// used, and its second bit is set, so the result is -0.757. The multiple must fit in an int32.
inline __m256d sinQuad (__m256d x) noexcept
{
    __m128i q;
    const __m256d k = roundToInt (_mm256_mul_pd (x, _mm256_set1_pd (0.63661977236758134308)), q);
    // pi/2 is subtracted in three parts, largest first. The first has few significant bits, so its
    // product with a moderate k is exact; a single rounded constant would leave an error in r that
    // grows with k.
    __m256d r = _mm256_sub_pd (x, _mm256_mul_pd (k, _mm256_set1_pd (1.57079632673412561417e+00)));
    r = _mm256_sub_pd (r, _mm256_mul_pd (k, _mm256_set1_pd (6.07710050650619224932e-11)));
    r = _mm256_sub_pd (r, _mm256_mul_pd (k, _mm256_set1_pd (2.02226624879595063154e-21)));
    const __m256d r2 = _mm256_mul_pd (r, r);
    __m256d s = _mm256_set1_pd (-1.0 / 1307674368000.0);
    for (double c : { 1.0 / 6227020800.0, -1.0 / 39916800.0, 1.0 / 362880.0, -1.0 / 5040.0, 1.0 / 120.0, -1.0 / 6.0 })
        s = _mm256_add_pd (_mm256_mul_pd (s, r2), _mm256_set1_pd (c));
    // r is added last so that the small correction does not cost its leading digits.
    s = _mm256_add_pd (r, _mm256_mul_pd (_mm256_mul_pd (s, r2), r));
    __m256d c = _mm256_set1_pd (1.0 / 20922789888000.0);
    for (double t : { -1.0 / 87178291200.0, 1.0 / 479001600.0, -1.0 / 3628800.0, 1.0 / 40320.0, -1.0 / 720.0, 1.0 / 24.0, -0.5, 1.0 })
        c = _mm256_add_pd (_mm256_mul_pd (c, r2), _mm256_set1_pd (t));
    const __m256i qw = _mm256_cvtepi32_epi64 (q);
    const __m256i one = _mm256_set1_epi64x (1);
    const __m256d useCos = _mm256_castsi256_pd (_mm256_cmpeq_epi64 (_mm256_and_si256 (qw, one), one));
    // Moves bit 1 of the quadrant to the sign bit. This holds for negative quadrants too: -1 has
    // both low bits set, giving the negated cosine.
    const __m256d negate = _mm256_castsi256_pd (_mm256_slli_epi64 (_mm256_and_si256 (_mm256_srli_epi64 (qw, 1), one), 63));
    return _mm256_xor_pd (_mm256_blendv_pd (s, c, useCos), negate);
}

// Takes magnitudes only: any negative value would pass the test for the series, which is accurate
// only near zero. Beyond 1e-3 it uses 1 - 2 / (exp (2a) + 1), and the limit of 40 keeps the
// exponential far from its ceiling, where the result has long rounded to 1.
inline __m256d tanhQuadNonNegative (__m256d a) noexcept
{
    const __m256d a2 = _mm256_mul_pd (a, a);
    const __m256d series = _mm256_mul_pd (a, _mm256_add_pd (_mm256_set1_pd (1.0), _mm256_mul_pd (a2, _mm256_add_pd (_mm256_set1_pd (-1.0 / 3.0), _mm256_mul_pd (a2, _mm256_set1_pd (2.0 / 15.0))))));
    const __m256d e = expQuad (_mm256_mul_pd (_mm256_min_pd (a, _mm256_set1_pd (40.0)), _mm256_set1_pd (2.0)));
    const __m256d big = _mm256_sub_pd (_mm256_set1_pd (1.0), _mm256_div_pd (_mm256_set1_pd (2.0), _mm256_add_pd (e, _mm256_set1_pd (1.0))));
    return _mm256_blendv_pd (big, series, _mm256_cmp_pd (a, _mm256_set1_pd (1e-3), _CMP_LT_OS));
}
} // namespace detail

[[gnu::noinline]] inline Double8 exp (Double8 x) noexcept { return { detail::expQuad (x.lo), detail::expQuad (x.hi) }; }

[[gnu::noinline]] inline Float8 expf (Float8 x) noexcept
{
    const Double8 d = toDouble (x);
    return toFloat (Double8 { detail::expQuad (d.lo), detail::expQuad (d.hi) });
}

[[gnu::noinline]] inline Float8 sinf (Float8 x) noexcept
{
    const Double8 d = toDouble (x);
    return toFloat (Double8 { detail::sinQuad (d.lo), detail::sinQuad (d.hi) });
}

[[gnu::noinline]] inline Float8 tanhf (Float8 x) noexcept
{
    const Double8 a = fabs (toDouble (x));
    // The sign comes from x itself, so the kernel sees only magnitudes and -0 stays -0.
    return copysign (toFloat (Double8 { detail::tanhQuadNonNegative (a.lo), detail::tanhQuadNonNegative (a.hi) }), x);
}

// Computes 2^(y * log2 (x)), so x must not be negative.
[[gnu::noinline]] inline Float8 powf (Float8 x, Float8 y) noexcept
{
    const Double8 dx = toDouble (x), dy = toDouble (y);
    const __m256d lo = detail::exp2Quad (_mm256_mul_pd (detail::log2Quad (dx.lo), dy.lo));
    const __m256d hi = detail::exp2Quad (_mm256_mul_pd (detail::log2Quad (dx.hi), dy.hi));
    // log2Quad gives -1023 for a zero base, which a small y would turn into an audible value: y =
    // 0.01 would give about 2^-10. A zero base therefore gives 0 for every y, 0 included.
    return select (x == Float8 (0.0f), Float8 (0.0f), toFloat (Double8 { lo, hi }));
}

// The double form of tanhWith, with its own limits: the magnitude is capped at 20 before the
// exponential, and above 19 the result is set to exactly 1. The cap lies past that point, so it
// does not change a result.
[[gnu::noinline]] inline Double8 fastTanh (Double8 x) noexcept
{
    const Double8 a = fabs (x);
    const Double8 a2 = a * a;
    const Double8 series = a * (Double8 (1.0) + a2 * (Double8 (-1.0 / 3.0) + a2 * (Double8 (2.0 / 15.0) - a2 * Double8 (17.0 / 315.0))));
    const Double8 e = exp (Double8 (2.0) * mind (a, Double8 (20.0)));
    Double8 y = (e - Double8 (1.0)) / (e + Double8 (1.0));
    y = select (a < Double8 (0.05), series, y);
    y = select (a > Double8 (19.0), Double8 (1.0), y);
    return copysign (y, x);
}

[[gnu::noinline]] inline Float8 fastTanh (Float8 x) noexcept
{
    // The cap of 10 lies above the 9 where tanhWith answers 1, so it only keeps the exponential
    // finite.
    return tanhWith (x, [] (Float8 a) noexcept { return expf (Float8 (2.0f) * minf (a, Float8 (10.0f))); });
}

// The family's names for the voice loop.
using F = Float8;
using I = Int8;
using M = Mask8;
using D = Double8;
using MD = DoubleMask8;
constexpr int width = 8;
} // namespace qel_chords::simd8
