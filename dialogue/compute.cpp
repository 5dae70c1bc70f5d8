#include "dialogue/compute.h"

#include "base/fields.h"
#include "base/methods.h"
#include "base/run_stages.h"
#include "base/texts.h"
#include "stats/compute.h"
#include "stats/parallel_engine.h"
#include "stats/report.h"

namespace lq {

namespace {

std::string progressLine(int count) { return " N. permutations =" + intField(count, 7); }

}  // namespace

void compute(RunContext& run) {
  Observed& obs = run.ws.obs;
  Scratch& s = run.ws.scratch;

  startPermutationVector(obs, s);
  Overall overall;
  writePreamble(obs.method, obs.lang, run.results);
  obs.total = sumOfPresences(obs);
  run.results.line(lineOf(std::string(tr(Text::TotalObservations, obs.lang)) +
                          realField(obs.total, 7, 0)));

  TableDiagnostics diag;
  observedStatistics(obs, s, overall, diag);
  if (isContingency(obs.method)) writeTestDiagnostics(obs, diag, run.results);

  // The lines so far go to the file before the permutations, which may take long.
  run.results.flush();
  endStage("questions and observed statistics");
  run.console.line("");
  run.console.progressStart(progressLine(0));
  const int nperm = obs.nperm;
  tallyPermutations(obs, s, overall, run.ws.tallies, run.threads, [&](int iperm) {
    // The report comes before the permutation is drawn.
    if ((nperm <= 1000 && iperm % 100 == 0) || (nperm > 1000 && iperm % 1000 == 0))
      run.console.progressRewrite(progressLine(iperm));
  });
  endStage("permutations");
  releaseWorkers();  // they end beside the report
  run.console.progressRewrite(progressLine(nperm));
  run.console.progressEnd();

  report(obs, overall, run.ws.tallies, run.results);
  endStage("report");
}

}  // namespace lq
