// Under models 1 and 3 a worker of the parallel engine whose scratch keeps presences only
// replays a block from the presence words of A with the block's start applied: each species
// (model 1) or station (model 3) of each permutation is then a gather of bits from its words.
// Its presences must be those of the plain loop's draws and of the replay from the started A
// itself, for shuffled lengths on both sides of a word, of the 8-bit maps, and of the eight
// words one AVX-512 register holds, under every kernel form.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "base/targets.h"
#include "base/workspace.h"
#include "random/permute.h"

namespace {

// A of 0 and 1, about a third present, with one species absent everywhere, one present
// everywhere, and the same for one station.
lq::Observed zeroOneData(std::mt19937& gen, int model, int n1, int n2) {
  lq::Observed o;
  o.method = 1, o.model = model, o.n1 = n1, o.n2 = n2, o.n3 = 1, o.n4 = 1;
  o.resizeData();
  for (int i = 0; i < n1; ++i)
    for (int j = 0; j < n2; ++j)
      o.A[i][j] = i == n1 - 1 || j == n2 - 1                 ? 1.0
                  : (i == n1 / 2 && n1 > 2) || (j == 0 && n2 > 2) ? 0.0
                                                                  : double(gen() % 3 == 0);
  return o;
}

// A start other than the identity, as a block in the middle of a run has.
std::vector<int> someStart(std::mt19937& gen, int k) {
  std::vector<int> start(static_cast<std::size_t>(k));
  for (int x = 0; x < k; ++x) start[x] = x + 1;
  std::shuffle(start.begin(), start.end(), gen);
  return start;
}

lq::Scratch presencesOnly(const lq::Observed& o, const std::vector<int>& start) {
  lq::Scratch s;
  s.fit(o.shape(), true);
  std::copy(start.begin(), start.end(), s.perm.begin());
  return s;
}

// The words as they are defined, bit by bit, with nothing set past the end of a line.
void expectWordsOfTheStart(const lq::Observed& o, const std::vector<int>& start,
                           const std::vector<std::uint64_t>& words) {
  const int per = lq::startWords(o.model, o.n1, o.n2);
  const int lines = o.model == 1 ? o.n1 : o.n2, k = o.model == 1 ? o.n2 : o.n1;
  ASSERT_EQ(words.size(), std::size_t(lines) * std::size_t(per));
  for (int line = 0; line < lines; ++line)
    for (int x = 0; x < 64 * per; ++x) {
      const bool set = (words[std::size_t(line) * per + x / 64] >> (x % 64)) & 1u;
      const bool present = x < k && (o.model == 1 ? o.A[line][start[x] - 1]
                                                  : o.A[start[x] - 1][line]) == 1.0;
      ASSERT_EQ(set, present) << "line " << line << ", position " << x;
    }
}

struct Shape {
  int model, n1, n2;
};

// The shuffled length on both sides of each limit, with a few lengths of the other axis.
std::vector<Shape> shapes() {
  std::vector<Shape> all;
  for (int k : {1, 2, 63, 64, 65, 255, 256, 257, 300, 511, 512, 513, 1100})
    for (int other : {1, 5, 70}) {
      all.push_back({3, k, other});
      if (k <= 300) all.push_back({1, other, k});
    }
  return all;
}

void replaysMatchTheDraws(std::mt19937& gen) {
  constexpr int kPermutations = 3;
  for (const Shape& c : shapes()) {
    const int model = c.model, n1 = c.n1, n2 = c.n2;
    SCOPED_TRACE("model " + std::to_string(model) + ", n1 " + std::to_string(n1) + ", n2 " +
                 std::to_string(n2));
    const lq::Observed o = zeroOneData(gen, model, n1, n2);
    const int k = lq::permLength(model, n1, n2);
    const std::vector<int> start = someStart(gen, k);
    const double seed0 = 1 + double(gen() % 2147483646u);
    const std::size_t perPermutation = lq::mapBytesPerPermutation(model, n1, n2);

    std::vector<unsigned char> maps(kPermutations * perPermutation);
    std::vector<int> composed(static_cast<std::size_t>(k));
    double seed = seed0;
    lq::composeShuffles(o, seed, kPermutations, composed.data(), maps.data());

    lq::Grid<double> source;
    lq::applyStart(o, start.data(), source);
    std::vector<std::uint64_t> words(3, ~std::uint64_t(0));  // refilled whole
    lq::applyStartWords(o, start.data(), words);
    expectWordsOfTheStart(o, start, words);

    lq::Scratch drawn = presencesOnly(o, start), sourced = presencesOnly(o, start),
                worded = presencesOnly(o, start);
    drawn.seed = seed0;
    for (lq::Scratch* s : {&sourced, &worded}) {
      s->recordedMaps = maps.data();
      s->replayStart = start.data();
    }
    sourced.replaySource = &source;
    worded.replayWords = words.data();
    const std::size_t bits = std::size_t((n2 + 63) / 64) * std::size_t(n1);
    for (int p = 1; p <= kPermutations; ++p) {
      // Bits left by the permutation before must not survive into this one.
      if (p == 2) std::fill(worded.presenceBits.begin(), worded.presenceBits.end(), ~0ull);
      for (lq::Scratch* s : {&drawn, &sourced, &worded}) lq::permute(o, *s);
      ASSERT_EQ(worded.bitRow, n1);
      ASSERT_EQ(worded.bitWords, (n2 + 63) / 64);
      for (std::size_t w = 0; w < bits; ++w) {
        ASSERT_EQ(worded.presenceBits[w], drawn.presenceBits[w])
            << "permutation " << p << ", word " << w;
        ASSERT_EQ(worded.presenceBits[w], sourced.presenceBits[w])
            << "permutation " << p << ", word " << w;
      }
      EXPECT_EQ(worded.recordedMaps, maps.data() + std::size_t(p) * perPermutation);
    }
    EXPECT_EQ(seed, drawn.seed);
    EXPECT_TRUE(std::equal(start.begin(), start.end(), worded.perm.begin()));
    EXPECT_EQ(worded.seed, 123457.0);  // no draw made
  }
}

TEST(ReplayWords, PresencesAreThoseOfTheDraws) {
  std::mt19937 gen(316);
  for (lq::KernelForm form :
       {lq::KernelForm::avx512, lq::KernelForm::avx2, lq::KernelForm::baseline}) {
    if (!lq::kernelFormAvailable(form)) continue;
    SCOPED_TRACE("form " + std::to_string(static_cast<int>(form)));
    lq::useKernelForm(form);
    replaysMatchTheDraws(gen);
  }
  lq::useKernelForm(lq::KernelForm::avx512);
}

// The words serve only a scratch that keeps presences; one that keeps the permuted A, given
// them, replays from its start as before.
TEST(ReplayWords, OtherScratchesReplayFromTheStart) {
  std::mt19937 gen(9);
  const lq::Observed o = zeroOneData(gen, 3, 20, 6);
  const std::vector<int> start = someStart(gen, 20);
  std::vector<unsigned char> maps(lq::mapBytesPerPermutation(3, 20, 6));
  std::vector<int> composed(20);
  double seed = 4321.0;
  lq::composeShuffles(o, seed, 1, composed.data(), maps.data());
  std::vector<std::uint64_t> words;
  lq::applyStartWords(o, start.data(), words);

  lq::Scratch full, drawn;
  full.fit(o.shape());
  drawn.fit(o.shape());
  ASSERT_FALSE(full.listsOnly);
  std::copy(start.begin(), start.end(), full.perm.begin());
  std::copy(start.begin(), start.end(), drawn.perm.begin());
  drawn.seed = 4321.0;
  full.recordedMaps = maps.data();
  full.replayStart = start.data();
  full.replayWords = words.data();
  lq::permute(o, drawn);
  lq::permute(o, full);
  for (int j = 0; j < o.n2; ++j)
    for (int i = 0; i < o.n1; ++i) ASSERT_EQ(full.Aprime[j][i], drawn.Aprime[j][i]);
}

}  // namespace
