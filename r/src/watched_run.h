// Running a long computation from R so that an interrupt (Ctrl-C, Esc) stops it.
//
// R's API may be called from R's own thread only, and its interrupt is a long jump that must
// not cross C++ frames. So the work runs on a thread of its own, and R's thread waits for it,
// asking R every few milliseconds, inside R_ToplevelExec (which catches the jump), whether the
// user interrupted. The answer is handed to the work through an atomic flag, which the work
// polls as it pleases from any thread; the work is always waited for to its end, so no thread
// outlives the call.
#pragma once

#include <functional>

namespace lqr {

// Runs `work(interrupted)` and returns when it has ended; `watch`, when given, is called on
// R's thread at every look (every 10 ms), e.g. to show progress. An exception of the work is
// thrown again here. When the user interrupted, whatever the work threw for it becomes R's
// interrupt (Rcpp's InterruptedException, which Rcpp turns into an R interrupt condition).
void runWatched(const std::function<void(const std::function<bool()>& interrupted)>& work,
                const std::function<void()>& watch = {});

}  // namespace lqr
