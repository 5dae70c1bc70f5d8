// Every form of the double kernels (AVX-512, AVX2, the SSE2 baseline) must give the same bits:
// vector division and addition are exact IEEE operations at any width, and no FMA is formed.
// Each form the processor has is forced in turn and compared with the baseline.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "stats/prod1.h"
#include "stats/prod2.h"
#include "base/targets.h"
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
void callsAgree(int method, int trials, unsigned seed) {
  std::mt19937 gen(seed);
  for (int trial = 0; trial < trials; ++trial) {
    Data base;
    // Filled before the forms are looped over, so the data of a trial do not depend on which forms
    // the processor has.
    fill(base, gen, method);
    for (const Form& f : kWideForms) {
      if (!lq::kernelFormAvailable(f.form)) continue;
      Data wide = base;
      Data narrow = base;
      // Wide and narrow keep their state from call to call, so a difference in the permutation,
      // the seed or the counts would carry into the next draw.
      for (lq::Draw flag : {lq::Draw::Observed, lq::Draw::Permuted, lq::Draw::Permuted, lq::Draw::Permuted}) {
        double wideF = 0, narrowF = 0;
        const auto call = [&](Data& d, double& F) {
          lq::Matrix& out = flag == lq::Draw::Observed ? d.obs.D : d.scratch.Dprime;
          // Only prod2 receives F; for methods 1 and 2 both values stay 0 and their comparison
          // passes trivially.
          if (method <= 2) lq::prod1<double>(d.obs, d.scratch, flag, out);
          else lq::prod2<double>(d.obs, d.scratch, flag, out, F);
        };
        {
          Forced forced(f.form);
          call(wide, wideF);
        }
        {
          Forced forced(lq::KernelForm::baseline);
          call(narrow, narrowF);
        }
        SCOPED_TRACE(std::string(f.name) + ", method " + std::to_string(method) + ", trial " +
                     std::to_string(trial) + ", flag " + std::to_string(static_cast<int>(flag)));
        // Comparing bytes tells 0.0 from -0.0 and accepts equal NaNs, where == would do the
        // opposite.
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
}

TEST(KernelForms, EveryFormGivesTheBitsOfTheBaseline) {
  if (!lq::kernelFormAvailable(lq::KernelForm::avx2))
    GTEST_SKIP() << "this processor has neither AVX2 nor AVX-512: only the baseline runs";
  // Each method gets its own seed, 2025 for method 1 up to 2030 for method 6.
  for (int method = 1; method <= 6; ++method)
    callsAgree(method, method <= 2 ? 30 : 12, 2024u + unsigned(method));
}

TEST(KernelForms, ForcingAFormTheProcessorLacksKeepsAFormItHas) {
  Forced forced(lq::KernelForm::avx512);
  EXPECT_TRUE(lq::kernelFormAvailable(lq::kernelForm()));
  // The form is changed by hand here; the destructor of forced still undoes it when the test ends.
  lq::useKernelForm(lq::KernelForm::baseline);
  EXPECT_EQ(lq::kernelForm(), lq::KernelForm::baseline);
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
