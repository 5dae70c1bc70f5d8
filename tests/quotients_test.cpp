// The quotient by a reciprocal (base/quotients.h) against the division, bit for bit, in each
// vector width the processor has: random pairs over the whole usable range of exponents, and
// the pairs the proof singles out (divisor significands next to 1 and 2, dividends next to
// the divisor, quotients next to 1 and to midpoints between doubles, zeros of both signs,
// the ends of the range). The ranges themselves are checked at their edges.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "base/quotients.h"
#include "base/targets.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct Pair {
  double x, d;
};

// Each form over all the pairs: n is a multiple of 8 (the pairs are padded with copies).
LQ_AVX512 void quotientsBy8(const std::vector<Pair>& p, std::vector<double>& q) {
  for (std::size_t i = 0; i < p.size(); i += 8) {
    alignas(64) double x[8], d[8], y[8], out[8];
    for (int k = 0; k < 8; ++k) x[k] = p[i + k].x, d[k] = p[i + k].d, y[k] = 1.0 / d[k];
    _mm512_store_pd(
        out, lq::quotientByReciprocal(_mm512_load_pd(x), _mm512_load_pd(d), _mm512_load_pd(y)));
    for (int k = 0; k < 8; ++k) q[i + k] = out[k];
  }
}
LQ_AVX2 void quotientsBy4(const std::vector<Pair>& p, std::vector<double>& q) {
  for (std::size_t i = 0; i < p.size(); i += 4) {
    alignas(32) double x[4], d[4], y[4], out[4];
    for (int k = 0; k < 4; ++k) x[k] = p[i + k].x, d[k] = p[i + k].d, y[k] = 1.0 / d[k];
    _mm256_store_pd(
        out, lq::quotientByReciprocal(_mm256_load_pd(x), _mm256_load_pd(d), _mm256_load_pd(y)));
    for (int k = 0; k < 4; ++k) q[i + k] = out[k];
  }
}
LQ_AVX2 void quotientsBy2(const std::vector<Pair>& p, std::vector<double>& q) {
  for (std::size_t i = 0; i < p.size(); i += 2) {
    alignas(16) double x[2], d[2], y[2], out[2];
    for (int k = 0; k < 2; ++k) x[k] = p[i + k].x, d[k] = p[i + k].d, y[k] = 1.0 / d[k];
    _mm_store_pd(out, lq::quotientByReciprocal(_mm_load_pd(x), _mm_load_pd(d), _mm_load_pd(y)));
    for (int k = 0; k < 2; ++k) q[i + k] = out[k];
  }
}
LQ_AVX2 void quotientsBy1(const std::vector<Pair>& p, std::vector<double>& q) {
  for (std::size_t i = 0; i < p.size(); ++i)
    q[i] = lq::quotientByReciprocal(p[i].x, p[i].d, 1.0 / p[i].d);
}

double fromParts(std::uint64_t significand, int exponent, bool negative) {
  return std::bit_cast<double>((std::uint64_t(negative) << 63) |
                               (std::uint64_t(exponent + 1023) << 52) |
                               (significand & ((std::uint64_t(1) << 52) - 1)));
}

// Every form the processor has must give the bits of x / d for every pair.
void expectDivisionBits(std::vector<Pair> pairs, const std::string& family) {
  for (const Pair& p : pairs) {
    ASSERT_TRUE(lq::usableDivisor(p.d)) << family << ": divisor " << p.d;
    ASSERT_TRUE(lq::usableDividend(p.x)) << family << ": dividend " << p.x;
  }
  while (pairs.size() % 8 != 0) pairs.push_back(pairs.back());
  std::vector<double> q(pairs.size());
  struct Way {
    lq::KernelForm needs;
    void (*run)(const std::vector<Pair>&, std::vector<double>&);
    const char* name;
  };
  const Way ways[] = {{lq::KernelForm::avx512, quotientsBy8, "8 lanes"},
                      {lq::KernelForm::avx2, quotientsBy4, "4 lanes"},
                      {lq::KernelForm::avx2, quotientsBy2, "2 lanes"},
                      {lq::KernelForm::avx2, quotientsBy1, "1 lane"}};
  for (const Way& way : ways) {
    if (!lq::kernelFormAvailable(way.needs)) continue;
    way.run(pairs, q);
    int wrong = 0;
    for (std::size_t i = 0; i < pairs.size() && wrong < 5; ++i) {
      const double expected = pairs[i].x / pairs[i].d;
      if (std::bit_cast<std::uint64_t>(q[i]) == std::bit_cast<std::uint64_t>(expected)) continue;
      ++wrong;
      ADD_FAILURE() << family << ", " << way.name << ": " << std::hexfloat << pairs[i].x << " / "
                    << pairs[i].d << " gives " << q[i] << ", not " << expected;
    }
  }
}

TEST(Quotients, RangesEndWhereTheProofDoes) {
  struct Case {
    double value;
    bool divisor, dividend;
  };
  const double low = lq::kQuotientLow, high = lq::kQuotientHigh;
  const Case cases[] = {
      {1.0, true, true},
      {-1.0, false, true},
      {low, true, true},
      {std::nextafter(low, 0.0), false, false},
      {high, true, true},
      {std::nextafter(high, kInf), false, false},
      {-high, false, true},
      {-std::nextafter(high, kInf), false, false},
      {0.0, false, true},
      {-0.0, false, true},
      {std::numeric_limits<double>::denorm_min(), false, false},
      {std::numeric_limits<double>::min(), false, false},
      {std::numeric_limits<double>::max(), false, false},
      {kInf, false, false},
      {-kInf, false, false},
      {kNaN, false, false},
      {-kNaN, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lq::usableDivisor(c.value), c.divisor) << std::hexfloat << c.value;
    EXPECT_EQ(lq::usableDividend(c.value), c.dividend) << std::hexfloat << c.value;
  }
}

TEST(Quotients, RandomPairsOverTheWholeRange) {
  if (!lq::kernelFormAvailable(lq::KernelForm::avx2))
    GTEST_SKIP() << "this processor has no FMA form: the kernels divide";
  std::mt19937_64 gen(17);
  std::vector<Pair> pairs;
  for (int i = 0; i < 1 << 20; ++i) {
    // Exponents -400 to 399: every such double is usable (2^400 itself is an edge case below).
    const auto exponent = [&] { return static_cast<int>(gen() % 800) - 400; };
    pairs.push_back({fromParts(gen(), exponent(), gen() % 2), fromParts(gen(), exponent(), false)});
  }
  expectDivisionBits(pairs, "random");
}

// Divisor significands 1, 1 + 2u k, and 2 - 2u k for small k (2 - 2u, all ones, makes the
// reciprocal's error nearly half an ulp), with dividends of the same binade at and next to the
// divisor and spread over it: the quotient next to 1 from both sides, the first product up to
// 3/2 ulp from the quotient, the residual inexact.
TEST(Quotients, DivisorsNextToOneAndTwo) {
  if (!lq::kernelFormAvailable(lq::KernelForm::avx2))
    GTEST_SKIP() << "this processor has no FMA form: the kernels divide";
  const std::uint64_t top = (std::uint64_t(1) << 52) - 1;
  std::mt19937_64 gen(5);
  std::vector<Pair> pairs;
  for (std::uint64_t k = 0; k < 64; ++k)
    for (const std::uint64_t b : {k, top - k, top - (k << 20), top - (k << 40)}) {
      for (std::uint64_t i = 0; i < 2048; ++i) {
        const std::uint64_t near = i < 1024 ? b - i : b + (i - 1024);
        for (const std::uint64_t a : {near & top, (b ^ (i << 27)) & top, gen() & top}) {
          const int e = static_cast<int>(gen() % 21) - 10, f = static_cast<int>(gen() % 21) - 10;
          pairs.push_back({fromParts(a, e, i % 2), fromParts(b, f, false)});
        }
      }
    }
  expectDivisionBits(pairs, "divisors next to 1 and 2");
}

// Quotients a hair from a midpoint m between two doubles: x is d * m rounded, and its
// neighbours, so that x / d misses m by less than an ulp of x / d times 2^-52.
TEST(Quotients, QuotientsNextToMidpoints) {
  if (!lq::kernelFormAvailable(lq::KernelForm::avx2))
    GTEST_SKIP() << "this processor has no FMA form: the kernels divide";
  std::mt19937_64 gen(11);
  std::vector<Pair> pairs;
  for (int i = 0; i < 1 << 18; ++i) {
    const double d = fromParts(gen(), 0, false);
    const double below = fromParts(gen(), static_cast<int>(gen() % 2) - 1, false);
    const long double m = below + (std::nextafter(below, 4.0) - below) / 2.0L;  // exact
    const double x = static_cast<double>(d * m);
    for (const double near : {std::nextafter(x, 0.0), x, std::nextafter(x, 4.0)})
      pairs.push_back({near, d});
  }
  expectDivisionBits(pairs, "quotients next to midpoints");
}

// The edges of the ranges, and zeros of both signs over every kind of divisor.
TEST(Quotients, EdgesOfTheRangeAndZeros) {
  if (!lq::kernelFormAvailable(lq::KernelForm::avx2))
    GTEST_SKIP() << "this processor has no FMA form: the kernels divide";
  const double low = lq::kQuotientLow, high = lq::kQuotientHigh;
  const double edges[] = {low,
                          std::nextafter(low, 1.0),
                          high,
                          std::nextafter(high, 0.0),
                          1.0,
                          std::nextafter(1.0, 2.0),
                          std::nextafter(2.0, 1.0),
                          3.0};
  std::vector<Pair> pairs;
  for (const double x : edges)
    for (const double d : edges)
      for (const double sign : {1.0, -1.0}) pairs.push_back({sign * x, d});
  std::mt19937_64 gen(3);
  for (const double d : edges)
    for (int i = 0; i < 64; ++i) {
      pairs.push_back({0.0, d});
      pairs.push_back({-0.0, d});
      pairs.push_back({0.0, fromParts(gen(), static_cast<int>(gen() % 801) - 400, false)});
      pairs.push_back({-0.0, fromParts(gen(), static_cast<int>(gen() % 801) - 400, false)});
    }
  expectDivisionBits(pairs, "edges and zeros");
}

}  // namespace
