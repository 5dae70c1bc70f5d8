// Quotients x / d by one divisor d that serves many dividends, without dividing.
//
// With y = RN(1/d) formed once for the divisor, each quotient takes a product and two fused
// multiply-adds, each rounded once (RN: to nearest, ties to even):
//     q0 = RN(x * y),   e = RN(q0 * d - x),   q = RN(q0 - e * y).
// q has exactly the bits of the division x / d when both are usable (usableDivisor,
// usableDividend below); callers divide otherwise. The vector forms are the same operations
// lane by lane; there is no baseline form, the SSE2 baseline having no FMA instruction.
//
// Proof that q = RN(x / d). Doubles have p = 53 bits; u = 2^-53.
// Zeros. x = +-0, d > 0: q0 = x, q0 * d - x = +0 exactly (a zero minus the same zero), and
//   q0 - (+0) * y = q0 in either sign: the zero of x / d.
// Reduction. RN(-t) = -RN(t), and RN(2^k t) = 2^k RN(t) while t and RN(t) are normal. Write
//   x = +-a 2^F, d = b 2^G with a, b in [1, 2); usable means F, G in [-400, 400], so that y, x*y,
//   the residual below and q0 + e*y are, for x and d, 2^-G, 2^(F-G), 2^F and 2^(F-G) times
//   the same values for a and b, all between 2^-1000 and 2^1000 or exactly 0. So let x = a,
//   d = b. For b = 1, y = 1 and q = q0 = a. Let b be in (1, 2): 1/b in (1/2, 1), where doubles
//   are u apart, so y = 1/b + h with |h| <= u/2, y < 1, and g := 1 - b*y = -b*h, |g| <= bu/2.
//   Since b <= 2 - 2u, b (b + 2u) < 4.                                                  (0)
// Let Q = a/b, in (1/2, 2). The residual r = a - b*q0 (exact value) is rounded to
//   e = RN(-r) = -(r + s), and q = RN(T) with T = q0 + (r + s) y. From Q = q0 + r/b:
//     T = Q + r*h + s*y,                                                               (1)
//     T - m = (a - b*m) y + (q0 - m) g + s*y   for every real m.                       (2)
// q = RN(Q) if no midpoint m between two neighbouring doubles lies between Q and T, or at T.
// Midpoints: with A = a/(2u) and B = b/(2u) integers below 2^53, a midpoint in [1, 2] is M*u
//   and one in [1/2, 1] is M*u/2 with M odd, and a - b*m is 2u^2 (2^53 A - B*M), resp.
//   u^2 (2^54 A - B*M): never 0 (B*M has fewer than 53 factors 2), at least 2u^2, resp. u^2,
//   in size. With y = (1 - g)/b >= (1 - bu/2)/b:
//     |(a - b*m) y| >= 2u^2 (1 - bu/2)/b  for Q >= 1,  u^2 (1 - bu/2)/b  for Q < 1.     (3)
// Case Q >= 1 (doubles 2u apart). |a*y - Q| = a|h| < u. If a*y < 1 - u/2, q0 = 1 - u and
//   Q - 1 < a|h| - u/2 < u/2: a - b, a multiple of 2u below b*u/2, is 0, so Q = 1, r = b*u,
//   T = 1 - u*g and q = 1. Otherwise q0 >= 1 and |q0 - Q| < 2u: q0 is Q or a double next to
//   Q; a and b*q0 are multiples of 4u^2 and |r| = b|Q - q0| < 4u, so r is exact (s = 0) and by
//   (1) |T - Q| < 2u^2. For Q a double that gives q = Q. Else let m be the midpoint between the
//   two neighbours of Q (every other midpoint is u/2 or more from Q): |q0 - m| = u, and by (2),
//   (3) and (0), |(a - b*m) y| > b*u^2/2 >= |(q0 - m) g|, so T - m has the sign of a - b*m,
//   that is of Q - m: q = RN(Q).
// Case Q < 1 (doubles u apart). |a*y - Q| = a|h| < bu/2 < u and q0 is within u/2 of a*y (or
//   q0 = 1 for a*y in [1, 1 + u)), so |q0 - Q| < 3u/2, |r| < 3u, |s| <= 2u^2 (half a spacing
//   of doubles below 4u) and by (1) |T - Q| <= 7u^2/2. For Q a double, whose neighbouring
//   midpoints are u/2 away, that gives q = Q. Else let f < Q < f + u be the neighbours of Q,
//   m = f + u/2; the other midpoints are u/4 or more from Q, so only m matters.
//   (i) q0 = f or f + u: |r| < 2u, a and b*q0 multiples of 2u^2, so s = 0; |q0 - m| = u/2 and
//     by (2), (3), (0), |(a - b*m) y| > b*u^2/4 >= |(q0 - m) g|: as in the case Q >= 1.
//   (ii) q0 = f + 2u (at most 1: the double after 1 is too far). Then a*y >= f + 3u/2 = m + u,
//     so h > 0, g < 0 and Q > m. Since
//     a*y - m = (a - b*m) y - m*g, (a - b*m) y >= u + m*g, and (2) gives
//     T - m >= u + (m + 3u/2) g + s*y = u + q0*g + s*y >= u (1 - b/2) - 2u^2 y.
//     For b <= 2 - 4u that is >= 2u^2 (1 - y) > 0. For b = 2 - 2u, y = 1/2 + u exactly and
//     g = -u + 2u^2: T - m >= u (1 - q0) + 2u^2 q0 - u^2 - 2u^3 > 0 as q0 >= 1/2 + 2u.
//     So T > m and q = f + u = RN(Q).
//   (iii) q0 < f: a*y is at most the midpoint below f, so h < 0, r > 0 and by (1)
//     T < Q + s*y <= Q + 2u^2 y. For f > 1/2, a*y <= f - u/2 and
//     Q - f <= (Q - a*y) - u/2 = -a*h - u/2 <= (a - 1) u/2, so m - Q >= (2 - a) u/2 >= 2u^2
//     (a < b makes a <= 2 - 4u) > 2u^2 y. For f = 1/2, a = b*Q < (2 - 2u)(1/2 + u) makes
//     a = 1, a*y <= 1/2 - u/4 and Q - 1/2 <= u/2 - u/4: m - Q >= u/4. Either way T < m and
//     q = f = RN(Q).                                                                      []
#pragma once

#include <cmath>

#include <immintrin.h>

#include "base/targets.h"

namespace lq {

// The ranges of the proof: a usable divisor is positive (which also excludes NaN).
constexpr double kQuotientLow = 0x1p-400;
constexpr double kQuotientHigh = 0x1p400;

inline bool usableDivisor(double d) { return d >= kQuotientLow && d <= kQuotientHigh; }
inline bool usableDividend(double x) {
  const double a = std::fabs(x);
  return a == 0.0 || (a >= kQuotientLow && a <= kQuotientHigh);
}

// x / d for a usable d, its reciprocal y = 1.0 / d, and a usable x.
[[gnu::always_inline]] LQ_AVX512 inline __m512d quotientByReciprocal(__m512d x, __m512d d,
                                                                     __m512d y) {
  const __m512d q0 = _mm512_mul_pd(x, y);
  return _mm512_fnmadd_pd(_mm512_fmsub_pd(q0, d, x), y, q0);
}
[[gnu::always_inline]] LQ_AVX2 inline __m256d quotientByReciprocal(__m256d x, __m256d d,
                                                                   __m256d y) {
  const __m256d q0 = _mm256_mul_pd(x, y);
  return _mm256_fnmadd_pd(_mm256_fmsub_pd(q0, d, x), y, q0);
}
[[gnu::always_inline]] LQ_AVX2 inline __m128d quotientByReciprocal(__m128d x, __m128d d,
                                                                   __m128d y) {
  const __m128d q0 = _mm_mul_pd(x, y);
  return _mm_fnmadd_pd(_mm_fmsub_pd(q0, d, x), y, q0);
}
[[gnu::always_inline]] LQ_AVX2 inline double quotientByReciprocal(double x, double d, double y) {
  const __m128d X = _mm_set_sd(x), D = _mm_set_sd(d), Y = _mm_set_sd(y);
  const __m128d q0 = _mm_mul_sd(X, Y);
  return _mm_cvtsd_f64(_mm_fnmadd_sd(_mm_fmsub_sd(q0, D, X), Y, q0));
}

}  // namespace lq
