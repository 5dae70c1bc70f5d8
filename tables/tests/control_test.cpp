// What a caller such as the R package relies on: the run can be stopped, its progress is told
// from the calling thread, and data that cannot be analysed is one clear Failure.
#include <gtest/gtest.h>

#include <thread>

#include "base/errors.h"
#include "tables/table_analysis.h"
#include "tables/tests/random_tables.h"

namespace {

// Each call builds the tables anew from the same shape, so a test may spoil its copy without
// touching the others.
lq::tables::TableData data() { return tablestest::randomTables({40, 14, {0, 3}, {0, 2}, 0.4, 3, 41}); }

TEST(TableControl, InterruptedStopsTheRunOnTheCallingThread) {
  const std::thread::id caller = std::this_thread::get_id();
  int asked = 0;
  bool otherThread = false;
  lq::tables::AnalysisSettings s;
  s.permutations = 100000000;  // far more than runs before the stop
  s.threads = 4;
  s.interrupted = [&] {
    // Once true the flag stays true, so a single call from a worker thread is enough to fail the
    // test.
    otherThread = otherThread || std::this_thread::get_id() != caller;
    return ++asked >= 3;
  };
  EXPECT_THROW(lq::tables::analyseTables(data(), s), lq::tables::Interrupted);
  // The third answer is the first true one. A count of exactly 3 shows that the run does not ask
  // again after being told to stop.
  EXPECT_EQ(asked, 3);
  EXPECT_FALSE(otherThread);
}

TEST(TableControl, ProgressCountsEveryModelUpToTheTotal) {
  const std::thread::id caller = std::this_thread::get_id();
  std::vector<std::pair<long long, long long>> seen;
  bool otherThread = false;
  lq::tables::AnalysisSettings s;
  s.permutations = 3000;
  s.threads = 3;
  s.progress = [&](long long done, long long total) {
    otherThread = otherThread || std::this_thread::get_id() != caller;
    seen.push_back({done, total});
  };
  const auto result = lq::tables::analyseTables(data(), s);
  ASSERT_FALSE(seen.empty());
  EXPECT_FALSE(otherThread);
  for (std::size_t k = 0; k < seen.size(); ++k) {
    // Two models of 3000 permutations each make a total of 6000, and it must be the same in every
    // report.
    EXPECT_EQ(seen[k].second, 6000);
    if (k > 0) {
      // Strictly greater: no report may repeat a count or fall back when the second model starts.
      EXPECT_GT(seen[k].first, seen[k - 1].first);
    }
  }
  EXPECT_EQ(seen.back().first, 6000);
  // The settings are kept without the callbacks.
  EXPECT_FALSE(result.settings.progress);
  EXPECT_EQ(result.settings.permutations, 3000);
}

TEST(TableControl, DataThatCannotBeAnalysedIsOneFailure) {
  struct Bad {
    const char* name;
    // Lambdas that capture nothing convert to this plain function pointer.
    void (*spoil)(lq::tables::TableData&);
    const char* says;
  };
  const Bad cases[] = {
      {"nothing present", [](lq::tables::TableData& d) { std::fill(d.abundance.begin(), d.abundance.end(), 0.0); },
       "the community holds no presence"},
      {"no trait", [](lq::tables::TableData& d) { d.traits.clear(); }, "no trait to analyse"},
      {"no habitat variable", [](lq::tables::TableData& d) { d.habitat.clear(); },
       "no habitat variable to analyse"},
      {"a trait too short", [](lq::tables::TableData& d) { d.traits[0].values.pop_back(); },
       "does not have one value per species"},
  };
  for (const Bad& b : cases) {
    lq::tables::TableData d = data();
    b.spoil(d);
    lq::tables::AnalysisSettings s;
    s.permutations = 9;
    // A try block is used instead of EXPECT_THROW so that the message can be read; an exception of
    // another type leaves it and fails the test.
    try {
      lq::tables::analyseTables(d, s);
      ADD_FAILURE() << b.name << ": no Failure";
    } catch (const lq::Failure& f) {
      EXPECT_NE(f.what.find(b.says), std::string::npos) << b.name << ": " << f.what;
    }
  }
}

}  // namespace
