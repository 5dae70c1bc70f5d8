// The homogeneity kernel lists the presences and the group memberships before summing; it must
// give the bits of the loops that test every cell and every group.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "random/permute.h"
#include "stats/prod2.h"
#include "tests/test_support.h"

namespace {

template <class X>
void compareOnRandomData(unsigned seed) {
  std::mt19937 gen(seed);
  for (int method = 3; method <= 6; ++method)
    for (int model = 1; model <= 4; ++model) {
      lqtest::ObservedBox fast, plain;
      lq::Observed& o = fast.obs;
      o.method = method, o.model = model;
      // Every third case spans the limits: as many stations and groups as the build allows,
      // so that their bits fill more than one word where the limits are that wide.
      const bool wide = (seed + method + model) % 3 == 0;
      o.n1 = static_cast<int>(5 + gen() % 60);
      o.n2 = static_cast<int>(wide ? lq::kMaxStations - gen() % 3 : 3 + gen() % 28);
      const int most = method == 4   ? lq::kMaxHabitat
                       : method == 3 ? lq::kMaxBehaviours
                                     : lq::kMaxClasses;
      // Classes: as many as the largest code, as the reader counts them.
      const int groups = wide        ? most - static_cast<int>(gen() % 2)
                         : method >= 5 ? std::min(5, most)
                                       : 1 + static_cast<int>(gen() % std::min(6, most));
      o.n3 = method == 4 ? groups : 1;
      o.n4 = method == 3 ? groups : 1;
      std::uniform_real_distribution<double> real(-50, 50);
      // Presences of 1 mixed with 0, 2, 0.5 and -0.0, which are not presences.
      const double cells[] = {1, 1, 1, 0, 0, 2, 0.5, -0.0};
      for (int i = 0; i < o.n1; ++i)
        for (int j = 0; j < o.n2; ++j) o.A[i][j] = cells[gen() % 8], o.total += o.A[i][j];
      // Memberships that are not just 0/1, and class codes below 1, fractional and large.
      const double classes = method >= 5 ? groups : 5;
      const double codes[] = {1, 2, 2.7, 3.9, 0, -1, classes, classes - 0.8};
      for (int i = 0; i < o.n1; ++i)
        for (int k = 0; k < o.n4; ++k)
          o.B[i][k] = method == 3 ? (gen() % 3 == 0 ? 0.0 : real(gen))
                      : method == 5 ? codes[gen() % 8]
                                    : real(gen);
      for (int k = 0; k < o.n3; ++k)
        for (int j = 0; j < o.n2; ++j)
          o.C[k][j] = method == 4 ? (gen() % 3 == 0 ? 0.0 : 1.0)
                      : method == 6 ? codes[gen() % 8]
                                    : real(gen);
      o.nclass = method >= 5 ? groups : 0;
      plain.obs = o;
      for (int i = 0; i < lq::kMaxPerm; ++i) fast.scratch.perm[i] = plain.scratch.perm[i] = i + 1;
      double fastF = 0, plainF = 0;
      for (lq::Draw flag : {lq::Draw::Observed, lq::Draw::Permuted, lq::Draw::Permuted, lq::Draw::Permuted, lq::Draw::Permuted}) {
        lq::Matrix& fastOut = flag == lq::Draw::Observed ? fast.obs.D : fast.scratch.Dprime;
        lq::Matrix& plainOut = flag == lq::Draw::Observed ? plain.obs.D : plain.scratch.Dprime;
        lq::prod2<X>(fast.obs, fast.scratch, flag, fastOut, fastF);
        lq::prod2Reference<X>(plain.obs, plain.scratch, flag, plainOut, plainF);
        SCOPED_TRACE("method " + std::to_string(method) + " model " + std::to_string(model));
        EXPECT_EQ(std::memcmp(&fastF, &plainF, sizeof fastF), 0);
        EXPECT_TRUE(lqtest::sameBits(fastOut, plainOut));
        EXPECT_TRUE(lqtest::sameBits(fast.scratch.nobs, plain.scratch.nobs));
      }
    }
}

TEST(Prod2FastForm, SameBitsAsTheLiteralLoopsIn64BitArithmetic) {
  for (unsigned seed = 1; seed <= 20; ++seed) compareOnRandomData<double>(seed);
}

TEST(Prod2FastForm, SameBitsAsTheLiteralLoopsInExtendedArithmetic) {
  for (unsigned seed = 1; seed <= 10; ++seed) compareOnRandomData<long double>(seed);
}

}  // namespace
