// Every form of the double kernels (AVX-512, AVX2, the SSE2 baseline) must give the same bits:
// vector division and addition are exact IEEE operations at any width, no FMA is formed from a
// product and a sum, and the wide forms' quotients by a reciprocal (base/quotients.h) are
// those of the division. Each form the processor has is forced in turn and compared with the
// baseline, which divides.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "base/quotients.h"
#include "base/targets.h"
#include "stats/prod1.h"
#include "stats/prod2.h"
#include "tests/random_data.h"
#include "tests/test_support.h"

namespace {

// Pairs of runs that differ only in the kernel form, first single kernel calls on random data and
// then whole runs of the program, are compared bit for bit or byte for byte. The form in force is
// state shared by the whole process, so each run sits in a scope with a Forced object that sets
// it. Leaving the scope asks for AVX-512 again, not for the form that was in force before, so
// these objects must not be nested. On a processor without AVX-512 that request leaves a form it
// does have.
struct Forced {
  explicit Forced(lq::KernelForm form) { lq::useKernelForm(form); }
  ~Forced() { lq::useKernelForm(lq::KernelForm::avx512); }
};

struct Form {
  lq::KernelForm form;
  const char* name;
};
const Form kWideForms[] = {{lq::KernelForm::avx512, "AVX-512"}, {lq::KernelForm::avx2, "AVX2"}};

// A data set sized for itself, as the programs size theirs. n4 runs past the stock limit of
// behaviours so that every split of the lanes (16, 8, 4, 2, 1) occurs.
struct Data {
  lq::Observed obs;
  lq::Scratch scratch;
};

// Draws sizes, cells and variables from gen alone, so a seed fixes every trial. The order matters:
// sizes come before resizeData(), which precedes the first write to A, and the scratch is fitted
// once the shape is final.
void fill(Data& d, std::mt19937& gen, int method) {
  lq::Observed& o = d.obs;
  o.method = method, o.model = 1 + gen() % 4;
  const auto below = [&](int n) { return static_cast<int>(gen() % static_cast<unsigned>(n)); };
  o.n1 = 1 + below(200), o.n2 = 1 + below(70);
  if (method <= 2) {
    // With n4 from 1 to 47, a row of 31 splits into 16 + 8 + 4 + 2 + 1 and so needs every lane
    // width once.
    o.n3 = 1 + below(40), o.n4 = 1 + below(47);
  } else {
    // Method 3 varies n4 alone and method 4 varies n3 alone; methods 5 and 6 keep both at 1 and
    // use classes instead.
    o.n3 = method == 4 ? 1 + below(70) : 1;
    o.n4 = method == 3 ? 1 + below(70) : 1;
  }
  o.resizeData();
  std::normal_distribution<double> normal(0, 7);
  // Three cells in seven are zero. The others are multiples of one half, so the running total is
  // exact.
  const double cells[] = {1, 1, 0, 0, 0, 2, 0.5};
  o.total = 0;
  for (int i = 0; i < o.n1; ++i)
    for (int j = 0; j < o.n2; ++j) o.A[i][j] = cells[gen() % 7], o.total += o.A[i][j];
  lqtest::randomVariables(o, gen, 9, normal);
  o.nclass = method == 5 || method == 6 ? 8 : 0;
  o.fitTable();
  d.scratch.fit(o.shape());
  // The permutation starts as the identity, counted from 1.
  for (int i = 0; i < o.shape().perm(); ++i) d.scratch.perm[i] = i + 1;
}

// The observed call and three permutations, each through every form from the same state.
void formsAgree(const Data& base, const std::string& label) {
  const int method = base.obs.method;
  for (const Form& f : kWideForms) {
    if (!lq::kernelFormAvailable(f.form)) continue;
    Data wide = base;
    Data narrow = base;
    for (lq::Draw flag :
         {lq::Draw::Observed, lq::Draw::Permuted, lq::Draw::Permuted, lq::Draw::Permuted}) {
      double wideF = 0, narrowF = 0;
      const auto call = [&](Data& d, double& F) {
        lq::Matrix& out = flag == lq::Draw::Observed ? d.obs.D : d.scratch.Dprime;
        if (method <= 2)
          lq::prod1<double>(d.obs, d.scratch, flag, out);
        else
          lq::prod2<double>(d.obs, d.scratch, flag, out, F);
      };
      {
        Forced forced(f.form);
        call(wide, wideF);
      }
      {
        Forced forced(lq::KernelForm::baseline);
        call(narrow, narrowF);
      }
      SCOPED_TRACE(std::string(f.name) + ", " + label + ", flag " +
                   std::to_string(static_cast<int>(flag)));
      EXPECT_EQ(std::memcmp(&wideF, &narrowF, sizeof wideF), 0);
      EXPECT_TRUE(lqtest::sameBits(wide.obs.D, narrow.obs.D));
      EXPECT_TRUE(lqtest::sameBits(wide.scratch.Dprime, narrow.scratch.Dprime));
      EXPECT_TRUE(lqtest::sameBits(wide.scratch.nobs, narrow.scratch.nobs));
      EXPECT_TRUE(lqtest::sameBits(wide.scratch.caprime, narrow.scratch.caprime));
      EXPECT_TRUE(lqtest::sameBits(wide.scratch.csd, narrow.scratch.csd));
      EXPECT_TRUE(lqtest::sameBits(wide.scratch.bsd, narrow.scratch.bsd));
      EXPECT_TRUE(lqtest::sameBits(wide.scratch.perm, narrow.scratch.perm));
      EXPECT_EQ(wide.scratch.seed, narrow.scratch.seed);
    }
  }
}

void callsAgree(int method, int trials, unsigned seed) {
  std::mt19937 gen(seed);
  for (int trial = 0; trial < trials; ++trial) {
    Data base;
    fill(base, gen, method);
    formsAgree(base, "method " + std::to_string(method) + ", trial " + std::to_string(trial));
  }
}

TEST(KernelForms, EveryFormGivesTheBitsOfTheBaseline) {
  if (!lq::kernelFormAvailable(lq::KernelForm::avx2))
    GTEST_SKIP() << "this processor has neither AVX2 nor AVX-512: only the baseline runs";
  // Each method gets its own seed, 2025 for method 1 up to 2030 for method 6.
  for (int method = 1; method <= 6; ++method)
    callsAgree(method, method <= 2 ? 30 : 12, 2024u + unsigned(method));
}

// Method 2 on behaviours built so that product2's quotients by bsd meet every guard of the
// reciprocal route (base/quotients.h): divisors below and above its range and an infinite one
// (where the route would give NaN), dividends below and above it under usable divisors,
// centred values of exactly 0 (dividends of both signs of zero), a mean that cancels to a
// subnormal, beside ordinary columns that take the route.
TEST(KernelForms, QuotientsOutsideTheReciprocalRangeDivide) {
  if (!lq::kernelFormAvailable(lq::KernelForm::avx2))
    GTEST_SKIP() << "this processor has neither AVX2 nor AVX-512: only the baseline runs";
  enum Column {
    kTinyMean = 6,
    kSmallSd,
    kLargeSd,
    kInfiniteSd,
    kExactMean,
    kLargeCentred,
    kSmallCentred
  };
  std::mt19937 gen(77);
  std::normal_distribution<double> normal(0, 1);
  for (int model = 1; model <= 4; ++model) {
    Data d;
    lq::Observed& o = d.obs;
    o.method = 2, o.model = model, o.n1 = 40, o.n2 = 12, o.n3 = 5, o.n4 = 16;
    o.resizeData();
    // Every species at six stations: the presence-weighted mean of column kExactMean, whose
    // values 0 and 2 come in equal numbers around 1, is exactly 1; in column kTinyMean the
    // values 5 and -5 cancel in pairs, and the last species' 2^-1060 makes the mean subnormal.
    o.total = 0;
    for (int i = 0; i < o.n1; ++i)
      for (int j = 0; j < o.n2; ++j) o.A[i][j] = (i + j) % 2 == 0 ? 1 : 0, o.total += o.A[i][j];
    for (int i = 0; i < o.n1; ++i) {
      for (int k = 0; k < o.n4; ++k) o.B[i][k] = 4 * normal(gen);
      o.B[i][kTinyMean] = i == o.n1 - 1 ? 0x1p-1060 : i == o.n1 - 2 ? 0.0 : i % 2 ? 5.0 : -5.0;
      o.B[i][kSmallSd] = std::ldexp(normal(gen), -430);
      o.B[i][kLargeSd] = std::ldexp(normal(gen), 450);
      o.B[i][kInfiniteSd] = i % 2 ? 0x1p520 : -0x1p520;  // the squares overflow, not the sum
      o.B[i][kExactMean] = i % 4 == 0 ? 0.0 : i % 4 == 2 ? 2.0 : 1.0;
      o.B[i][kLargeCentred] = std::ldexp(normal(gen), 399);
      o.B[i][kSmallCentred] = std::ldexp(normal(gen), -399);
    }
    for (int k = 0; k < o.n3; ++k)
      for (int j = 0; j < o.n2; ++j) o.C[k][j] = normal(gen) * (k + 1);
    o.fitTable();
    d.scratch.fit(o.shape());
    for (int i = 0; i < o.shape().perm(); ++i) d.scratch.perm[i] = i + 1;

    // The data meets the guards it was built for.
    Data seen = d;
    lq::prod1<double>(seen.obs, seen.scratch, lq::Draw::Observed, seen.obs.D);
    const lq::Scratch& s = seen.scratch;
    ASSERT_FALSE(lq::usableDivisor(s.bsd[kSmallSd])) << s.bsd[kSmallSd];
    ASSERT_FALSE(lq::usableDivisor(s.bsd[kLargeSd])) << s.bsd[kLargeSd];
    ASSERT_EQ(s.bsd[kInfiniteSd], HUGE_VAL);
    ASSERT_TRUE(lq::usableDivisor(s.bsd[kLargeCentred])) << s.bsd[kLargeCentred];
    ASSERT_TRUE(lq::usableDivisor(s.bsd[kSmallCentred])) << s.bsd[kSmallCentred];
    ASSERT_EQ(s.bmean[kExactMean], 1.0);
    ASSERT_LT(std::fabs(s.bmean[kTinyMean]), std::numeric_limits<double>::min());
    ASSERT_NE(s.bmean[kTinyMean], 0.0);
    double largest = 0, smallest = HUGE_VAL;
    for (int i = 0; i < o.n1; ++i)
      for (int k = 0; k < o.n3; ++k) {
        const double ca = std::fabs(s.caprime[k][i]);
        largest = std::max(largest, std::fabs(o.B[i][kLargeCentred] - s.bmean[kLargeCentred]) * ca);
        if (ca != 0)
          smallest =
              std::min(smallest, std::fabs(o.B[i][kSmallCentred] - s.bmean[kSmallCentred]) * ca);
      }
    ASSERT_GT(largest, lq::kQuotientHigh);
    ASSERT_LT(smallest, lq::kQuotientLow);

    formsAgree(d, "model " + std::to_string(model));
  }
}

TEST(KernelForms, ForcingAFormTheProcessorLacksKeepsAFormItHas) {
  Forced forced(lq::KernelForm::avx512);
  EXPECT_TRUE(lq::kernelFormAvailable(lq::kernelForm()));
  // The form is changed by hand here; the destructor of forced still undoes it when the test ends.
  lq::useKernelForm(lq::KernelForm::baseline);
  EXPECT_EQ(lq::kernelForm(), lq::KernelForm::baseline);
}

// The forms are chosen by the C library's table of the processor's features; the compiler's
// table, asked here, must give the same answer for every feature the choice reads.
TEST(KernelForms, TheFeaturesReadAreTheCompilersToo) {
  __builtin_cpu_init();
  const auto has = [](bool supported) { return supported; };
  const bool avx2 = has(__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") &&
                        __builtin_cpu_supports("popcnt"));
  const bool avx512 =
      avx2 && has(__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
                  __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl"));
  EXPECT_EQ(lq::kernelFormAvailable(lq::KernelForm::avx2), avx2);
  EXPECT_EQ(lq::kernelFormAvailable(lq::KernelForm::avx512), avx512);
  const struct {
    lq::Extension extension;
    bool compiler;
    const char* name;
  } extensions[] = {
      {lq::Extension::vpopcntdq, has(__builtin_cpu_supports("avx512vpopcntdq")), "VPOPCNTDQ"},
      {lq::Extension::bitalg, has(__builtin_cpu_supports("avx512bitalg")), "BITALG"},
      {lq::Extension::vbmi, has(__builtin_cpu_supports("avx512vbmi")), "VBMI"},
  };
  for (const auto& e : extensions) EXPECT_EQ(lq::processorHas(e.extension), e.compiler) << e.name;
}

// Whole runs, on one thread and on several, write the same file under every form.
TEST(KernelForms, WholeRunsWriteTheSameResults) {
  if (!lq::kernelFormAvailable(lq::KernelForm::avx2))
    GTEST_SKIP() << "this processor has neither AVX2 nor AVX-512: only the baseline runs";
  lqtest::TempDir dir;
  std::mt19937 gen(9);
  std::normal_distribution<double> normal(0, 4);
  std::string a, b, c;
  for (int i = 0; i < 40; ++i) {
    for (int j = 0; j < 19; ++j) a += gen() % 3 ? "1 " : "0 ";
    a += "\n";
    for (int k = 0; k < 23; ++k) b += std::to_string(normal(gen)) + " ";
    b += "\n";
  }
  for (int k = 0; k < 6; ++k) {
    for (int j = 0; j < 19; ++j) c += std::to_string(normal(gen)) + " ";
    c += "\n";
  }
  dir.write("a.txt", a), dir.write("b.txt", b), dir.write("c.txt", c);
  // The sizes must match the text built above: A is 40 by 19, B is 40 by 23 and C is 6 by 19.
  const std::string answers = "2\n40 19 6 23\nres.txt\na.txt\nb.txt\nc.txt\n1\n300\n0\n";
  std::string baseline;
  {
    Forced forced(lq::KernelForm::baseline);
    // The run has to stay in this process, since a child process would not see the form forced
    // here.
    ASSERT_EQ(lqtest::runInProcess(dir, answers).status, 0);
    baseline = dir.read("res.txt");
  }
  for (const Form& f : kWideForms) {
    if (!lq::kernelFormAvailable(f.form)) continue;
    Forced forced(f.form);
    for (int threads : {1, 3}) {
      ASSERT_EQ(lqtest::runInProcess(dir, answers, threads).status, 0);
      // Every run overwrites res.txt, which is why the baseline text was copied into a string
      // first.
      EXPECT_EQ(dir.read("res.txt"), baseline) << f.name << ", " << threads << " threads";
    }
  }
}

}  // namespace
