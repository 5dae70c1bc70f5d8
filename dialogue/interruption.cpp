#include "dialogue/interruption.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "base/errors.h"

namespace lq {

namespace {

// Everything the handler reads is prepared here beforehand: it only calls write, pwrite,
// unlink, signal, raise, pthread_self and pthread_kill, which are safe in a signal handler.
constexpr std::size_t kNameBytes = 4096;
char gProgram[64] = "lindqvar";
char gName[kNameBytes] = "";          // the results file, printable, for the message
char gPath[kNameBytes] = "";          // the same, as given, to remove it
volatile std::sig_atomic_t gState = 0;  // 0 no results file, 1 opened, 2 begun, 3 closed
volatile std::sig_atomic_t gCreated = 0;
std::atomic<const ResultsFile*> gResults{nullptr};
pthread_t gDialogueThread{};
static_assert(std::atomic<const ResultsFile*>::is_always_lock_free);

void put(const char* text) {
  std::size_t left = std::strlen(text);
  while (left > 0) {
    const ssize_t n = ::write(2, text, left);
    if (n <= 0) return;
    text += n;
    left -= static_cast<std::size_t>(n);
  }
}

const char* signalName(int sig) {
  switch (sig) {
    case SIGINT: return "SIGINT, Ctrl-C";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP, the terminal closed";
    case SIGPIPE: return "SIGPIPE, the console output was closed";
    default: return "a signal";
  }
}

void onSignal(int sig) {
  // Only the dialogue's thread gives results lines: there the handler interrupts the writing
  // instead of running beside it.
  if (!pthread_equal(pthread_self(), gDialogueThread)) {
    const int error = errno;  // the worker goes on, and may be reading it
    pthread_kill(gDialogueThread, sig);
    errno = error;
    return;
  }
  const std::sig_atomic_t state = gState;
  if (state == 1 && gCreated) ::unlink(gPath);
  if (state == 2) {
    const ResultsFile* results = gResults.load();
    if (results != nullptr) results->writeGathered();
  }
  put(gProgram);
  put(": error: the run was interrupted (");
  put(signalName(sig));
  put(")");
  if (state == 1) {
    put(gCreated ? "; nothing had been written to the results file, which was removed: \""
                 : "; nothing had been written to the results file, which was left as it was: \"");
    put(gName);
    put("\"");
  } else if (state == 2) {
    put("; the results file \"");
    put(gName);
    put("\" keeps every line written before");
  }
  put("\n");
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

void copyInto(char* to, const std::string& from) {
  const std::size_t n = std::min(from.size(), kNameBytes - 1);
  std::memcpy(to, from.data(), n);
  to[n] = '\0';
}

}  // namespace

void installInterruptionHandlers(const char* program) {
  copyInto(gProgram, program);
  gDialogueThread = pthread_self();
  struct sigaction action {};
  action.sa_handler = onSignal;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaddset(&action.sa_mask, sig);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
    struct sigaction old {};
    // A signal ignored by whoever started the program (nohup, a background job) stays ignored.
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    sigaction(sig, &action, nullptr);
  }
}

void noteResultsOpened(const ResultsFile& results) {
  gState = 0;
  copyInto(gName, printable(results.name(), 200));
  copyInto(gPath, results.name());
  gCreated = results.created() ? 1 : 0;
  gResults.store(&results);
  gState = 1;
}

void noteResultsBegun() {
  if (gState == 1) gState = 2;
}

void noteResultsClosed() {
  gState = 3;
  gResults.store(nullptr);
}

}  // namespace lq
