#include "random/permute.h"

#include <immintrin.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <type_traits>

#include "base/targets.h"
#include "random/ggper2.h"

namespace lq {

namespace {

// Where each shuffled position reads A: the permutation vector (from 1), or a recorded map
// (from 0) into A with the block's start already applied.
struct FromPerm {
  const int* perm;
  int operator[](int x) const { return perm[x] - 1; }
};
template <class T>
struct FromMap {
  const T* map;
  int operator[](int x) const { return map[x]; }
};

// The permuted copy of A under the model, read from `A` (obs.A, or A with the start applied).
// `shuffle(k)` makes the next shuffled vector and returns where its positions read; the place
// of each call within the loops fixes which draws serve which row.
template <class Shuffle>
[[gnu::always_inline]] inline void permuteWith(const Observed& obs, const Grid<double>& A,
                                               Scratch& s, Shuffle shuffle) {
  const int n1 = obs.n1, n2 = obs.n2;
  switch (obs.model) {
    case 1:
      for (int i = 0; i < n1; ++i) {
        const auto at = shuffle(n2);
        for (int j = 0; j < n2; ++j) s.Aprime[j][i] = A[i][at[j]];
      }
      break;
    case 2: {
      const auto at = shuffle(n2);
      for (int i = 0; i < n1; ++i)
        for (int j = 0; j < n2; ++j) s.Aprime[j][i] = A[i][at[j]];
      break;
    }
    case 3:
      for (int j = 0; j < n2; ++j) {
        const auto at = shuffle(n1);
        for (int i = 0; i < n1; ++i) s.Aprime[j][i] = A[at[i]][j];
      }
      break;
    default: {
      const auto at = shuffle(n1);
      for (int j = 0; j < n2; ++j)
        for (int i = 0; i < n1; ++i) s.Aprime[j][i] = A[at[i]][j];
      break;
    }
  }
}

// Eight rows of A (from 0) read by positions i to i + 7, for the gathers below.
LQ_AVX512 inline __m256i eightRows(__mmask8 lanes, FromPerm at, int i) {
  return _mm256_sub_epi32(_mm256_maskz_loadu_epi32(lanes, at.perm + i), _mm256_set1_epi32(1));
}
LQ_AVX512 inline __m256i eightRows(__mmask8 lanes, FromMap<std::uint8_t> at, int i) {
  return _mm256_maskz_cvtepu8_epi32(lanes, _mm_maskz_loadu_epi8(lanes, at.map + i));
}
LQ_AVX512 inline __m256i eightRows(__mmask8 lanes, FromMap<std::uint16_t> at, int i) {
  return _mm256_maskz_cvtepu16_epi32(lanes, _mm_maskz_loadu_epi16(lanes, at.map + i));
}

// With AVX-512 a station's column: eight values gathered at once and compared in a mask, which
// sets `bit` in row[i] where A[at[i]][j] == 1 (A's rows `stride` apart, offsets within 32
// bits). (A species' row gains nothing from gathers: its loads are already independent.)
template <class At>
LQ_AVX512 void stationBitsAvx512(const double* column, At at, int n1, int stride,
                                 std::uint64_t bit, std::uint64_t* row) {
  const __m256i step = _mm256_set1_epi32(stride);
  for (int i = 0; i < n1; i += 8) {
    const __mmask8 lanes = n1 - i >= 8 ? __mmask8(0xff) : __mmask8((1u << (n1 - i)) - 1);
    const __m256i species = eightRows(lanes, at, i);
    const __m512d v = _mm512_mask_i32gather_pd(_mm512_setzero_pd(), lanes,
                                               _mm256_mullo_epi32(species, step), column, 8);
    const __mmask8 one = _mm512_mask_cmpeq_pd_mask(lanes, v, _mm512_set1_pd(1.0));
    const __m512i words = _mm512_maskz_loadu_epi64(lanes, row + i);
    _mm512_mask_storeu_epi64(
        row + i, lanes,
        _mm512_mask_or_epi64(words, one, words, _mm512_set1_epi64(std::int64_t(bit))));
  }
}

// A station's column under model 3 from the presence words of the started A (`table`, its
// `tableWords` words): bit map[i] of the table read for each position i, and `bit` set in
// row[i] where it is 1. With AVX-512 eight positions at a time: a table of up to eight words
// is held in one register and its words picked by map[i] / 64, a larger one gathered.
template <class T>
LQ_AVX512 void stationWordsAvx512(const std::uint64_t* table, int tableWords, const T* map,
                                  int n1, std::uint64_t bit, std::uint64_t* row) {
  const bool inRegister = tableWords <= 8;
  const __m512i held = _mm512_maskz_loadu_epi64(
      inRegister ? __mmask8((1u << tableWords) - 1) : __mmask8(0xff), table);
  const __m512i low = _mm512_set1_epi64(63), one = _mm512_set1_epi64(1);
  const __m512i set = _mm512_set1_epi64(std::int64_t(bit));
  for (int i = 0; i < n1; i += 8) {
    const __mmask8 lanes = n1 - i >= 8 ? __mmask8(0xff) : __mmask8((1u << (n1 - i)) - 1);
    __m512i at;
    if constexpr (sizeof(T) == 1)
      at = _mm512_maskz_cvtepu8_epi64(lanes, _mm_maskz_loadu_epi8(lanes, map + i));
    else
      at = _mm512_maskz_cvtepu16_epi64(lanes, _mm_maskz_loadu_epi16(lanes, map + i));
    const __m512i which = _mm512_maskz_srli_epi64(lanes, at, 6);
    const __m512i word =
        inRegister ? _mm512_maskz_permutexvar_epi64(lanes, which, held)
                   : _mm512_mask_i64gather_epi64(_mm512_setzero_si512(), lanes, which, table, 8);
    const __mmask8 present = _mm512_mask_test_epi64_mask(
        lanes, word, _mm512_maskz_sllv_epi64(lanes, one, _mm512_maskz_and_epi64(lanes, at, low)));
    const __m512i words = _mm512_maskz_loadu_epi64(lanes, row + i);
    _mm512_mask_storeu_epi64(row + i, lanes, _mm512_mask_or_epi64(words, present, words, set));
  }
}

bool hasBitalg() {
  static const bool has = processorHas(Extension::bitalg);
  return has;
}

// Model 2 with at most 64 stations: every species' presence word is its row's word of A
// (compared eight stations at a time) with its bits picked in the order of the one station
// vector, one instruction a species.
// `rows`, when given, holds those words already (Scratch::rowWords).
__attribute__((target("avx512f,avx512bw,avx512vl,avx512bitalg"))) void speciesWordsOfOneVector(
    const Grid<double>& A, const std::uint64_t* rows, const int* perm, int n1, int n2,
    std::uint64_t* bits) {
  alignas(64) std::uint8_t at[64] = {};
  for (int j = 0; j < n2; ++j) at[j] = static_cast<std::uint8_t>(perm[j] - 1);
  const __mmask64 lanes = n2 == 64 ? ~__mmask64(0) : (__mmask64(1) << n2) - 1;
  const __m512i picks = _mm512_maskz_loadu_epi8(lanes, at);
  const __m512d one = _mm512_set1_pd(1.0);
  if (rows != nullptr) {
    for (int i = 0; i < n1; ++i)
      bits[i] = _mm512_mask_bitshuffle_epi64_mask(lanes, _mm512_set1_epi64(std::int64_t(rows[i])),
                                                  picks);
    return;
  }
  for (int i = 0; i < n1; ++i) {
    const double* a = A[i];
    std::uint64_t row = 0;
    for (int j = 0; j < n2; j += 8) {
      const __mmask8 in = n2 - j >= 8 ? __mmask8(0xff) : __mmask8((1u << (n2 - j)) - 1);
      row |= std::uint64_t(_mm512_mask_cmpeq_pd_mask(in, _mm512_maskz_loadu_pd(in, a + j), one))
             << j;
    }
    bits[i] = _mm512_mask_bitshuffle_epi64_mask(lanes, _mm512_set1_epi64(std::int64_t(row)),
                                                picks);
  }
}

// Model 2 with at most 64 stations, A's row words known, without the bit shuffle: each
// species' word from tables of the station vector, one for each byte of stations (the bits
// that byte of a row word gives, for each of its 256 values), a lookup a byte where the plain
// way tests every station. `at[j]` is the station (from 0) that moves to j.
template <class At>
void speciesWordsByBytes(const std::uint64_t* rows, At at, int n1, int n2,
                         std::uint64_t* bits) {
  const int bytes = (n2 + 7) / 8;
  int to[64];
  for (int j = 0; j < n2; ++j) to[at[j]] = j;
  std::uint64_t table[8][256];
  for (int b = 0; b < bytes; ++b) {
    table[b][0] = 0;
    for (int v = 1; v < 256; ++v) {
      const int from = 8 * b + std::countr_zero(unsigned(v));
      table[b][v] = table[b][v & (v - 1)] | (from < n2 ? std::uint64_t(1) << to[from] : 0);
    }
  }
  for (int i = 0; i < n1; ++i) {
    std::uint64_t word = 0;
    for (int b = 0; b < bytes; ++b) word |= table[b][(rows[i] >> (8 * b)) & 255];
    bits[i] = word;
  }
}

// A's rows as presence words when the observed call made them from this A.
const std::uint64_t* rowsOf(const Scratch& s, const Grid<double>& A, int n1) {
  return s.rowsOf == A.data() && s.rowWords.size() == std::size_t(n1) ? s.rowWords.data()
                                                                      : nullptr;
}

// The same permutation kept only as presence bits (data of 0 and 1 only): bit j % 64 of word
// j / 64 of species i is set when the permuted A is 1 at station j, as listPresences reads
// them. The shuffles are made at the same places of the loops, so the draws are the same.
template <class Shuffle>
[[gnu::always_inline]] inline void permuteBits(const Observed& obs, const Grid<double>& A,
                                               Scratch& s, Shuffle shuffle) {
  const int n1 = obs.n1, n2 = obs.n2, words = (n2 + 63) / 64;
  s.bitRow = n1, s.bitWords = words;
  std::uint64_t* bits = s.presenceBits.data();
  const bool wide = kernelForm() == KernelForm::avx512;
  const bool offsetsFit = std::int64_t(n1) * A.cols() < (std::int64_t(1) << 31);
  const auto species = [&](int i, auto at) {  // models 1 and 2: a species' row, station by station
    const double* a = A[i];
    for (int w = 0; w < words; ++w) {
      std::uint64_t word = 0;
      const int end = std::min(n2, 64 * w + 64);
      if constexpr (std::is_same_v<decltype(at), FromPerm>)  // (the loop the plain run has)
        for (int j = 64 * w; j < end; ++j)
          word |= std::uint64_t(a[at.perm[j] - 1] == 1.0) << (j - 64 * w);
      else
        for (int j = 64 * w; j < end; ++j)
          word |= std::uint64_t(a[at[j]] == 1.0) << (j - 64 * w);
      bits[std::size_t(w) * n1 + i] = word;
    }
  };
  const auto station = [&](int j, auto at) {  // models 3 and 4: a station's column
    std::uint64_t* row = bits + std::size_t(j / 64) * n1;
    const std::uint64_t bit = std::uint64_t(1) << (j % 64);
    if (wide && offsetsFit) return stationBitsAvx512(A.data() + j, at, n1, A.cols(), bit, row);
    for (int i = 0; i < n1; ++i) row[i] |= -std::uint64_t(A[at[i]][j] == 1.0) & bit;
  };
  switch (obs.model) {
    case 1:
      for (int i = 0; i < n1; ++i) species(i, shuffle(n2));
      break;
    case 2: {
      const auto at = shuffle(n2);
      if (words == 1) {
        const std::uint64_t* rows = rowsOf(s, A, n1);
        if constexpr (std::is_same_v<std::decay_t<decltype(at)>, FromPerm>) {
          if (wide && hasBitalg())
            return speciesWordsOfOneVector(A, rows, at.perm, n1, n2, bits);
        }
        // The tables take 256 steps a byte of stations, the plain way one a station and
        // species: by that count they pay from some 64 species on (W3, 300 species, with the
        // AVX2 kernels: one thread 0.98 -> 0.38 s).
        if (rows != nullptr && n1 >= 64) return speciesWordsByBytes(rows, at, n1, n2, bits);
      }
      for (int i = 0; i < n1; ++i) species(i, at);
      break;
    }
    case 3:
      std::fill(bits, bits + std::size_t(words) * n1, 0);
      for (int j = 0; j < n2; ++j) station(j, shuffle(n1));
      break;
    default: {
      std::fill(bits, bits + std::size_t(words) * n1, 0);
      const auto at = shuffle(n1);
      for (int j = 0; j < n2; ++j) station(j, at);
      break;
    }
  }
}

template <class Shuffle>
void permuteFrom(const Observed& obs, const Grid<double>& A, Scratch& s, Shuffle shuffle) {
  if (s.listsOnly) permuteBits(obs, A, s, shuffle);
  else permuteWith(obs, A, s, shuffle);
}

// The next recorded map, T its entries.
template <class T>
FromMap<T> nextMap(Scratch& s, int k) {
  const auto* map = static_cast<const T*>(s.recordedMaps);
  s.recordedMaps = map + k;
  return {map};
}

// Model 1 with at most 64 stations, the maps one byte an entry: each species' presence word is
// the bits of its started row's word picked by its map, in one instruction.
__attribute__((target("avx512f,avx512bw,avx512vl,avx512bitalg"))) void speciesWordsBitalg(
    const std::uint64_t* table, const std::uint8_t* map, int n1, int n2, std::uint64_t* bits) {
  const __mmask64 lanes = n2 == 64 ? ~__mmask64(0) : (__mmask64(1) << n2) - 1;
  for (int i = 0; i < n1; ++i, map += n2)
    bits[i] = _mm512_mask_bitshuffle_epi64_mask(lanes, _mm512_set1_epi64(std::int64_t(table[i])),
                                                _mm512_maskz_loadu_epi8(lanes, map));
}

// Model 1 replayed into presence bits from the words of the started A (Scratch::replayWords):
// the bits permuteBits sets from the started A itself, species after species.
template <class T>
void speciesFromWords(const Observed& obs, Scratch& s) {
  const int n1 = obs.n1, n2 = obs.n2, words = startWords(1, n1, n2);
  s.bitRow = n1, s.bitWords = words;
  std::uint64_t* bits = s.presenceBits.data();
  if constexpr (sizeof(T) == 1) {
    if (words == 1 && kernelForm() == KernelForm::avx512 && hasBitalg()) {
      const auto* map = static_cast<const std::uint8_t*>(s.recordedMaps);
      speciesWordsBitalg(s.replayWords, map, n1, n2, bits);
      s.recordedMaps = map + std::size_t(n1) * std::size_t(n2);
      return;
    }
  }
  for (int i = 0; i < n1; ++i) {
    const T* at = nextMap<T>(s, n2).map;
    const std::uint64_t* table = s.replayWords + std::size_t(i) * words;
    for (int w = 0; w < words; ++w) {
      std::uint64_t word = 0;
      for (int j = 64 * w; j < std::min(n2, 64 * w + 64); ++j)
        word |= ((table[at[j] >> 6] >> (at[j] & 63)) & 1u) << (j - 64 * w);
      bits[std::size_t(w) * n1 + i] = word;
    }
  }
}

// Model 3 replayed into presence bits from the words of the started A (Scratch::replayWords):
// the bits permuteBits sets from the started A itself, station after station.
template <class T>
void stationsFromWords(const Observed& obs, Scratch& s) {
  const int n1 = obs.n1, n2 = obs.n2, words = (n2 + 63) / 64;
  const int perStation = startWords(3, n1, n2);
  s.bitRow = n1, s.bitWords = words;
  std::uint64_t* bits = s.presenceBits.data();
  std::fill(bits, bits + std::size_t(words) * n1, 0);
  const bool wide = kernelForm() == KernelForm::avx512;
  for (int j = 0; j < n2; ++j) {
    const T* map = nextMap<T>(s, n1).map;
    const std::uint64_t* table = s.replayWords + std::size_t(j) * perStation;
    std::uint64_t* row = bits + std::size_t(j / 64) * n1;
    const std::uint64_t bit = std::uint64_t(1) << (j % 64);
    if (wide) {
      stationWordsAvx512(table, perStation, map, n1, bit, row);
    } else {
      for (int i = 0; i < n1; ++i) {
        const int at = map[i];
        row[i] |= -((table[at >> 6] >> (at & 63)) & 1u) & bit;
      }
    }
  }
}

}  // namespace

void permute(const Observed& obs, Scratch& s) {
  if (s.recordedMaps == nullptr) {
    permuteFrom(obs, obs.A, s, [&s](int k) {
      ggper2(s.seed, k, s.perm.data());
      return FromPerm{s.perm.data()};
    });
  } else if (s.replayWords != nullptr && s.listsOnly && (obs.model == 1 || obs.model == 3)) {
    if (obs.model == 1 && mapWidth(obs.n2) == 1) speciesFromWords<std::uint8_t>(obs, s);
    else if (obs.model == 1) speciesFromWords<std::uint16_t>(obs, s);
    else if (mapWidth(obs.n1) == 1) stationsFromWords<std::uint8_t>(obs, s);
    else stationsFromWords<std::uint16_t>(obs, s);
  } else if (s.replaySource != nullptr) {
    // The start is in the source: each map says where its positions read.
    if (mapWidth(permLength(obs.model, obs.n1, obs.n2)) == 1)
      permuteFrom(obs, *s.replaySource, s, [&s](int k) { return nextMap<std::uint8_t>(s, k); });
    else
      permuteFrom(obs, *s.replaySource, s, [&s](int k) { return nextMap<std::uint16_t>(s, k); });
  } else {
    // The start composed with each map, a gather.
    const auto gathered = [&s](auto map, int k) {
      int* perm = s.perm.data();
      for (int x = 0; x < k; ++x) perm[x] = s.replayStart[map[x]];
      return FromPerm{perm};
    };
    if (mapWidth(permLength(obs.model, obs.n1, obs.n2)) == 1)
      permuteFrom(obs, obs.A, s,
                  [&](int k) { return gathered(nextMap<std::uint8_t>(s, k), k); });
    else
      permuteFrom(obs, obs.A, s,
                  [&](int k) { return gathered(nextMap<std::uint16_t>(s, k), k); });
  }
}

void applyStart(const Observed& obs, const int* start, Grid<double>& out) {
  const int n1 = obs.n1, n2 = obs.n2;
  if (out.rows() != n1 || out.cols() != n2) out.resize(n1, n2);
  if (obs.model <= 2) {
    for (int i = 0; i < n1; ++i)
      for (int x = 0; x < n2; ++x) out[i][x] = obs.A[i][start[x] - 1];
  } else {
    for (int x = 0; x < n1; ++x) std::copy(obs.A[start[x] - 1], obs.A[start[x] - 1] + n2, out[x]);
  }
}

namespace {

// The words of applyStartWords eight stations at a time: each species' values at those
// stations compared in a mask, which sets its bit in eight words at once.
LQ_AVX512 void startWordsAvx512(const Observed& obs, const int* start, std::uint64_t* out) {
  const int n1 = obs.n1, n2 = obs.n2;
  const long long per = startWords(3, n1, n2);
  const __m512i apart = _mm512_setr_epi64(0, per, 2 * per, 3 * per, 4 * per, 5 * per, 6 * per,
                                          7 * per);
  for (int j = 0; j < n2; j += 8) {
    const __mmask8 lanes = n2 - j >= 8 ? __mmask8(0xff) : __mmask8((1u << (n2 - j)) - 1);
    const __m512i at = _mm512_add_epi64(apart, _mm512_set1_epi64(j * per));
    for (int w = 0; w < per; ++w) {
      __m512i word = _mm512_setzero_si512();
      for (int x = 64 * w; x < std::min(n1, 64 * w + 64); ++x) {
        const __m512d v = _mm512_maskz_loadu_pd(lanes, obs.A[start[x] - 1] + j);
        const __mmask8 one = _mm512_mask_cmpeq_pd_mask(lanes, v, _mm512_set1_pd(1.0));
        word = _mm512_mask_or_epi64(word, one, word,
                                    _mm512_set1_epi64(std::int64_t(1) << (x - 64 * w)));
      }
      _mm512_mask_i64scatter_epi64(out + w, lanes, at, word, 8);
    }
  }
}

}  // namespace

void applyStartWords(const Observed& obs, const int* start, std::vector<std::uint64_t>& out) {
  const int n1 = obs.n1, n2 = obs.n2, per = startWords(obs.model, n1, n2);
  if (obs.model <= 2) {
    out.resize(std::size_t(n1) * std::size_t(per));
    for (int i = 0; i < n1; ++i)
      for (int w = 0; w < per; ++w) {
        std::uint64_t word = 0;
        for (int x = 64 * w; x < std::min(n2, 64 * w + 64); ++x)
          word |= std::uint64_t(obs.A[i][start[x] - 1] == 1.0) << (x - 64 * w);
        out[std::size_t(i) * per + w] = word;
      }
    return;
  }
  out.resize(std::size_t(n2) * std::size_t(per));
  if (kernelForm() == KernelForm::avx512) return startWordsAvx512(obs, start, out.data());
  for (int j = 0; j < n2; ++j)
    for (int w = 0; w < per; ++w) {
      std::uint64_t word = 0;
      for (int x = 64 * w; x < std::min(n1, 64 * w + 64); ++x)
        word |= std::uint64_t(obs.A[start[x] - 1][j] == 1.0) << (x - 64 * w);
      out[std::size_t(j) * per + w] = word;
    }
}

namespace {

// Each call shuffles what the calls before it made of the identity, and its result goes
// narrowed into the map (ggper2Calls).
template <class T>
void keepMaps(double& seed, long long calls, int k, int* composed, T* map) {
  for (int x = 0; x < k; ++x) composed[x] = x;
  ggper2Calls(seed, k, calls, composed, map);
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
