#include "stats/count_table.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>

#include <immintrin.h>

#include "base/methods.h"
#include "base/targets.h"
#include "stats/kernel_buffer.h"

namespace lq {

// Why the count has the bits of the floating-point path. Under method 1 prod1 sets bmean =
// cmean = 0 and bsd = csd = 1. With B and C of +0.0 and 1.0, each centred value B - 0 or
// C - 0 is that value, and each quotient by a deviation is either the unit route (the product
// itself: neither division nor reciprocal) or a division by 1.0, the identity. Each sum of
// product1 (a species' caprime: listed, chunked or literal, in double or long double) starts
// at +0 and adds the C of the species' presences of exactly 1; each sum of product2 starts at
// +0 (or at the exact sum of the chunks before) and adds B times caprime, the species it skips
// having a caprime of 0 and so a term of +0. Every operand and every result is thus an integer
// from 0 to n1 * n2 < 2^31, far below 2^53: each product and sum is exact, none is -0 (+0 plus
// +0 is +0) and the order of the terms does not matter. So caprime[i][sp] is the number of the
// species' stations where C[i] = 1 and D[i][k] the sum of those over the species with
// B[sp][k] = 1: what the kernels below count in integers, converted to a double exactly. A'
// enters both paths only through its presences of exactly 1 (a -0.0 of A' is an absence in
// both); a call whose A' holds any other value than 0 and 1 takes the floating-point path.

namespace {

std::atomic<bool> countedTablesOn{true};

// The count's lanes: habitat variables in groups of sixteen 32-bit counts (one AVX-512
// register).
constexpr int kLaneGroup = 16;

// For each species with some behaviour of B = 1: the number of its presences at each habitat
// variable's stations (c, `lanes` counts), added to the row of counts of each such behaviour
// in `table` (n4 rows of `lanes`). `bits` holds the presence words, `bitRow` apart for the
// words of the following 64 stations.
[[gnu::always_inline]] inline void countSpeciesRows(
    int n1, int words, int lanes, const std::uint64_t* __restrict habitat,
    const int* __restrict first, const int* __restrict ones, const std::uint64_t* __restrict bits,
    int bitRow, std::uint32_t* __restrict table, std::uint32_t* __restrict c) {
  for (int sp = 0; sp < n1; ++sp) {
    const int b = first[sp], e = first[sp + 1];
    if (b == e) continue;
    const std::uint64_t w0 = bits[sp];
    for (int i = 0; i < lanes; ++i)
      c[i] = static_cast<std::uint32_t>(std::popcount(w0 & habitat[i]));
    for (int w = 1; w < words; ++w) {
      const std::uint64_t word = bits[std::size_t(w) * bitRow + sp];
      const std::uint64_t* m = habitat + std::size_t(w) * lanes;
      for (int i = 0; i < lanes; ++i)
        c[i] += static_cast<std::uint32_t>(std::popcount(word & m[i]));
    }
    for (int t = b; t < e; ++t) {
      std::uint32_t* row = table + std::size_t(ones[t]) * lanes;
      for (int i = 0; i < lanes; ++i) row[i] += c[i];
    }
  }
}

#define LQ_COUNT_PARAMS                                                                           \
  (int n1, int words, int lanes, const std::uint64_t* habitat, const int* first, const int* ones, \
   const std::uint64_t* bits, int bitRow, std::uint32_t* table, std::uint32_t* c)
LQ_AVX2 void countSpeciesAvx2 LQ_COUNT_PARAMS {
  countSpeciesRows(n1, words, lanes, habitat, first, ones, bits, bitRow, table, c);
}
void countSpeciesBaseline LQ_COUNT_PARAMS {
  countSpeciesRows(n1, words, lanes, habitat, first, ones, bits, bitRow, table, c);
}

// With AVX-512 and its count of bits per 64-bit lane (VPOPCNTQ, which not every processor
// with AVX-512 has), sixteen habitat variables of a species at once: two registers of eight
// counts, their low halves in one register of sixteen, added to each behaviour's row as it is.
#define LQ_AVX512_VPOPCNT \
  __attribute__((target("avx512f,avx512bw,avx512vl,avx512vpopcntdq,avx2,popcnt")))
LQ_AVX512_VPOPCNT void countSpeciesVpopcnt LQ_COUNT_PARAMS {
  (void)c;
  // The low 32 bits of each 64-bit count, the first register's then the second's.
  const __m512i lowHalves =
      _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
  for (int sp = 0; sp < n1; ++sp) {
    const int b = first[sp], e = first[sp + 1];
    if (b == e) continue;
    for (int g = 0; g < lanes; g += kLaneGroup) {
      __m512i low = _mm512_setzero_si512(), high = _mm512_setzero_si512();
      for (int w = 0; w < words; ++w) {
        const __m512i word = _mm512_set1_epi64(std::int64_t(bits[std::size_t(w) * bitRow + sp]));
        const std::uint64_t* m = habitat + std::size_t(w) * lanes + g;
        low = _mm512_add_epi64(low,
                               _mm512_popcnt_epi64(_mm512_and_si512(word, _mm512_loadu_si512(m))));
        high = _mm512_add_epi64(
            high, _mm512_popcnt_epi64(_mm512_and_si512(word, _mm512_loadu_si512(m + 8))));
      }
      const __m512i count = _mm512_permutex2var_epi32(low, lowHalves, high);
      for (int t = b; t < e; ++t) {
        std::uint32_t* row = table + std::size_t(ones[t]) * lanes + g;
        _mm512_storeu_si512(row, _mm512_add_epi32(_mm512_loadu_si512(row), count));
      }
    }
  }
}
#undef LQ_COUNT_PARAMS
#undef LQ_AVX512_VPOPCNT

bool hasVpopcnt() {
  static const bool has = processorHas(Extension::vpopcntdq);
  return has;
}

// The form for the processor (and the form forced): AVX-512 counts in vector lanes where the
// processor can, else as the AVX2 form does.
auto countSpecies() {
  switch (kernelForm()) {
    case KernelForm::avx512: return hasVpopcnt() ? countSpeciesVpopcnt : countSpeciesAvx2;
    case KernelForm::avx2: return countSpeciesAvx2;
    default: return countSpeciesBaseline;
  }
}

}  // namespace

bool exactZerosAndOnes(const Matrix& m, int rows, int cols) {
  bool all = true;
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < cols; ++j) {
      const std::uint64_t bits = std::bit_cast<std::uint64_t>(m[i][j]);
      all &= bits == 0 || bits == std::bit_cast<std::uint64_t>(1.0);
    }
  return all;
}

void useCountedTables(bool on) { countedTablesOn.store(on, std::memory_order_relaxed); }

void fitCountCodings(Observed& obs) {
  CountCodings& cc = obs.counts;
  cc.use = false;
  if constexpr (kLiteralKernels) return;
  if (!countedTablesOn.load(std::memory_order_relaxed) || !isContingency(obs.method)) return;
  const int n1 = obs.n1, n2 = obs.n2, n3 = obs.n3, n4 = obs.n4;
  // Every count fits 32 bits, with room to spare.
  if (n1 <= 0 || n2 <= 0 || n3 <= 0 || n4 <= 0 || double(n1) * double(n2) >= 2147483648.0) return;
  if (!exactZerosAndOnes(obs.B, n1, n4) || !exactZerosAndOnes(obs.C, n3, n2)) return;

  const int words = (n2 + 63) / 64;
  cc.lanes = (n3 + kLaneGroup - 1) / kLaneGroup * kLaneGroup;
  cc.habitat.assign(std::size_t(words) * std::size_t(cc.lanes), 0);
  for (int i = 0; i < n3; ++i)
    for (int j = 0; j < n2; ++j)
      if (obs.C[i][j] == 1.0)
        cc.habitat[std::size_t(j / 64) * cc.lanes + i] |= std::uint64_t(1) << (j % 64);
  cc.first.assign(std::size_t(n1) + 1, 0);
  cc.ones.clear();
  for (int i = 0; i < n1; ++i) {
    for (int k = 0; k < n4; ++k)
      if (obs.B[i][k] == 1.0) cc.ones.push_back(k);
    cc.first[std::size_t(i) + 1] = static_cast<int>(cc.ones.size());
  }
  cc.use = true;
}

bool countedTable(const Observed& obs, const Scratch& s, Matrix& out) {
  const CountCodings& cc = obs.counts;
  if (!cc.use) return false;
  const int n1 = obs.n1, n3 = obs.n3, n4 = obs.n4, lanes = cc.lanes;
  if (!s.listsOnly) {
    // A' came from values: the words hold its ones, otherValues flags any value but 0 and 1.
    bool other = false;
    for (int i = 0; i < n1; ++i) other = other || s.otherValues[i] != 0;
    if (other) return false;
  }
  std::uint32_t* table = alignedThreadBuffer<std::uint32_t, 60>(std::size_t(n4) * lanes);
  std::uint32_t* c = alignedThreadBuffer<std::uint32_t, 61>(std::size_t(lanes));
  std::fill(table, table + std::size_t(n4) * lanes, 0u);
  countSpecies()(n1, (obs.n2 + 63) / 64, lanes, cc.habitat.data(), cc.first.data(), cc.ones.data(),
                 s.presenceBits.data(), s.bitRow, table, c);
  for (int i = 0; i < n3; ++i)
    for (int k = 0; k < n4; ++k) out[i][k] = static_cast<double>(table[std::size_t(k) * lanes + i]);
  return true;
}

}  // namespace lq
