#include "random/permute.h"

#include <immintrin.h>

#include <algorithm>
#include <cstring>

#include "base/targets.h"
#include "random/ggper2.h"

namespace lq {

namespace {

// The permuted copy of A under the model. `shuffle(k)` makes the next shuffled vector in
// s.perm; the place of each call within the loops fixes which draws serve which row.
template <class Shuffle>
[[gnu::always_inline]] inline void permuteWith(const Observed& obs, Scratch& s, Shuffle shuffle) {
  const int n1 = obs.n1, n2 = obs.n2;
  const int* perm = s.perm.data();
  switch (obs.model) {
    case 1:
      for (int i = 0; i < n1; ++i) {
        shuffle(n2);
        for (int j = 0; j < n2; ++j) s.Aprime[j][i] = obs.A[i][perm[j] - 1];
      }
      break;
    case 2: {
      shuffle(n2);
      for (int i = 0; i < n1; ++i)
        for (int j = 0; j < n2; ++j) s.Aprime[j][i] = obs.A[i][perm[j] - 1];
      break;
    }
    case 3:
      for (int j = 0; j < n2; ++j) {
        shuffle(n1);
        for (int i = 0; i < n1; ++i) s.Aprime[j][i] = obs.A[perm[i] - 1][j];
      }
      break;
    default: {
      shuffle(n1);
      for (int j = 0; j < n2; ++j)
        for (int i = 0; i < n1; ++i) s.Aprime[j][i] = obs.A[perm[i] - 1][j];
      break;
    }
  }
}

// With AVX-512 a station's column: eight values gathered at once and compared in a mask, which
// sets `bit` in row[i] where A[perm[i] - 1][j] == 1 (A's rows `stride` apart, offsets within
// 32 bits). (A species' row gains nothing from gathers: its loads are already independent.)
LQ_AVX512 void stationBitsAvx512(const double* column, const int* perm, int n1, int stride,
                                 std::uint64_t bit, std::uint64_t* row) {
  const __m256i step = _mm256_set1_epi32(stride);
  for (int i = 0; i < n1; i += 8) {
    const __mmask8 lanes = n1 - i >= 8 ? __mmask8(0xff) : __mmask8((1u << (n1 - i)) - 1);
    const __m256i species =
        _mm256_sub_epi32(_mm256_maskz_loadu_epi32(lanes, perm + i), _mm256_set1_epi32(1));
    const __m512d v = _mm512_mask_i32gather_pd(_mm512_setzero_pd(), lanes,
                                               _mm256_mullo_epi32(species, step), column, 8);
    const __mmask8 one = _mm512_mask_cmpeq_pd_mask(lanes, v, _mm512_set1_pd(1.0));
    const __m512i words = _mm512_maskz_loadu_epi64(lanes, row + i);
    _mm512_mask_storeu_epi64(
        row + i, lanes,
        _mm512_mask_or_epi64(words, one, words, _mm512_set1_epi64(std::int64_t(bit))));
  }
}

// The same permutation kept only as presence bits (data of 0 and 1 only): bit j % 64 of word
// j / 64 of species i is set when the permuted A is 1 at station j, as listPresences reads
// them. The shuffles are made at the same places of the loops, so the draws are the same.
template <class Shuffle>
[[gnu::always_inline]] inline void permuteBits(const Observed& obs, Scratch& s, Shuffle shuffle) {
  const int n1 = obs.n1, n2 = obs.n2, words = (n2 + 63) / 64;
  const int* perm = s.perm.data();
  s.bitRow = n1, s.bitWords = words;
  std::uint64_t* bits = s.presenceBits.data();
  const bool wide = kernelForm() == KernelForm::avx512;
  const bool offsetsFit = std::int64_t(n1) * obs.A.cols() < (std::int64_t(1) << 31);
  const auto species = [&](int i) {  // models 1 and 2: a species' row, station by station
    const double* a = obs.A[i];
    for (int w = 0; w < words; ++w) {
      std::uint64_t word = 0;
      const int end = std::min(n2, 64 * w + 64);
      for (int j = 64 * w; j < end; ++j)
        word |= std::uint64_t(a[perm[j] - 1] == 1.0) << (j - 64 * w);
      bits[std::size_t(w) * n1 + i] = word;
    }
  };
  const auto station = [&](int j) {  // models 3 and 4: a station's column, species by species
    std::uint64_t* row = bits + std::size_t(j / 64) * n1;
    const std::uint64_t bit = std::uint64_t(1) << (j % 64);
    if (wide && offsetsFit)
      return stationBitsAvx512(obs.A.data() + j, perm, n1, obs.A.cols(), bit, row);
    for (int i = 0; i < n1; ++i) row[i] |= -std::uint64_t(obs.A[perm[i] - 1][j] == 1.0) & bit;
  };
  switch (obs.model) {
    case 1:
      for (int i = 0; i < n1; ++i) shuffle(n2), species(i);
      break;
    case 2:
      shuffle(n2);
      for (int i = 0; i < n1; ++i) species(i);
      break;
    case 3:
      std::fill(bits, bits + std::size_t(words) * n1, 0);
      for (int j = 0; j < n2; ++j) shuffle(n1), station(j);
      break;
    default:
      std::fill(bits, bits + std::size_t(words) * n1, 0);
      shuffle(n1);
      for (int j = 0; j < n2; ++j) station(j);
      break;
  }
}

}  // namespace

void permute(const Observed& obs, Scratch& s) {
  const auto drawn = [&s](int k) { ggper2(s.seed, k, s.perm.data()); };
  // Recorded: the start composed with the map, a gather, and the generator stays.
  const auto gathered = [&s](int k) {
    int* perm = s.perm.data();
    const int* start = s.replayStart;
    if (mapWidth(k) == 1) {
      const auto* map = static_cast<const std::uint8_t*>(s.recordedMaps);
      for (int x = 0; x < k; ++x) perm[x] = start[map[x]];
      s.recordedMaps = map + k;
    } else {
      const auto* map = static_cast<const std::uint16_t*>(s.recordedMaps);
      for (int x = 0; x < k; ++x) perm[x] = start[map[x]];
      s.recordedMaps = map + k;
    }
  };
  if (s.listsOnly) {
    if (s.recordedMaps == nullptr) permuteBits(obs, s, drawn);
    else permuteBits(obs, s, gathered);
  } else {
    if (s.recordedMaps == nullptr) permuteWith(obs, s, drawn);
    else permuteWith(obs, s, gathered);
  }
}

namespace {

// Each call shuffles, in an int vector as the plain loop does, what the calls before it made of
// the identity, and its exchanges write the result narrowed into the map: narrow entries
// would cost the exchanges more, and a copy after each call would wait for its stores.
template <class T>
void keepMaps(double& seed, long long calls, int k, int* composed, T* map) {
  for (int x = 0; x < k; ++x) composed[x] = x;
  for (long long c = 0; c < calls; ++c, map += k) ggper2(seed, k, composed, map);
  for (int x = 0; x < k; ++x) ++composed[x];
}

}  // namespace

void composeShuffles(const Observed& obs, double& seed, int count, int* composed, void* maps) {
  const int k = permLength(obs.model, obs.n1, obs.n2);
  const long long calls =
      static_cast<long long>(count) * shufflesPerPermutation(obs.model, obs.n1, obs.n2);
  for (int i = 0; i < k; ++i) composed[i] = i + 1;
  if (maps == nullptr)
    for (long long c = 0; c < calls; ++c) ggper2(seed, k, composed);
  else if (mapWidth(k) == 1)
    keepMaps(seed, calls, k, composed, static_cast<std::uint8_t*>(maps));
  else
    keepMaps(seed, calls, k, composed, static_cast<std::uint16_t*>(maps));
}

std::size_t mapBytesPerPermutation(int model, int n1, int n2) {
  const int k = permLength(model, n1, n2);
  return std::size_t(shufflesPerPermutation(model, n1, n2)) * std::size_t(k) *
         std::size_t(mapWidth(k));
}

int shufflesPerPermutation(int model, int n1, int n2) {
  switch (model) {
    case 1: return n1;
    case 3: return n2;
    default: return 1;
  }
}

std::uint64_t drawsPerPermutation(int model, int n1, int n2) {
  const auto draws = [](int k) -> std::uint64_t { return k >= 2 ? std::uint64_t(k - 1) : 0; };
  switch (model) {
    case 1: return std::uint64_t(n1) * draws(n2);
    case 2: return draws(n2);
    case 3: return std::uint64_t(n2) * draws(n1);
    default: return draws(n1);
  }
}

}  // namespace lq
