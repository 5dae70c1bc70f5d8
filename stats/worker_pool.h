// Threads kept for the parallel engine's workers.
//
// Making a thread costs tens of microseconds on the thread that makes it, and ending one as
// much on the thread that joins it: for fifteen workers most of a millisecond at each end of a
// run. A pool makes its threads once, in the background (so that a program which asks for them
// before it reads its input pays nothing for them), keeps them between runs, and lets them end
// in the background when it is told that no run follows.
#pragma once

#include <functional>
#include <memory>

namespace lq {

// One step of a thread that waits by looking again: it leaves the core's resources to others
// for a moment.
inline void spinPause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

class WorkerPool {
 public:
  // A pool of at most `most` threads beside the caller of run.
  explicit WorkerPool(int most);
  // Releases the threads (they end on their own).
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Begins making threads until there are `threads` (at most the pool's bound), on a thread of
  // the pool's own: returns at once.
  void prepare(int threads);

  // Runs task(w) for w = 0 .. n - 1 side by side, task(0) on the calling thread, and returns
  // once every one of them has returned. n is `workers`, or fewer when the system refused the
  // threads (never less than 1); setup(n) runs first, on the calling thread, before any task
  // starts. A thread still being made starts on its task when it is made; should the system
  // refuse it then, its task is left out (the run returns the number of tasks that ran). The
  // first exception of setup or of a task is thrown here, after every task has returned. One
  // run at a time: a second caller waits for the first one's end. A task must not call run.
  int run(int workers, const std::function<void(int)>& setup,
          const std::function<void(int)>& task);

  // No run follows soon: the threads end, in the background; a later run makes new ones.
  void release();

  // The threads made and not released.
  int threads() const;

  // The process's pool, made at its first use and never destroyed. Its threads block the
  // signals sent to the process, so that the program's handlers run on its own threads.
  static WorkerPool& process();

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;  // also held by every thread
};

}  // namespace lq
