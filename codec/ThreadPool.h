// The worker threads OrvoJpegLib's parallel paths run on: the process's pool unless an object's
// options name another, its threads started when first needed and kept, so a call never pays for
// starting threads.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

namespace orvo {

// Test seam: from now on at most `workers` worker threads may have been started in any pool (the
// next start fails as when the system refuses one); -1 lifts the limit.
void SetWorkerStartLimitForTesting(int workers);

class CThreadPool {
 public:
  // The pool of this process.
  static CThreadPool& Process();

  // Runs task(i) for every i in [0, count) on at most `threads` threads, the calling thread among
  // them, and returns when every task has finished. Where the system starts fewer workers than
  // wanted, the tasks run on those there are, down to the calling thread alone. Tasks of one call are taken in order of
  // i. Calls from several threads at once share the pool's workers; a task may itself call Run.
  template <typename Task>
  void Run(int count, int threads, const Task& task) {
    RunTasks(count, threads, &CallTask<Task>, &task);
  }

  // Starts the workers that `threads` threads at once will want, so the first call pays nothing
  // for them either; a program calls it once at start.
  void Prestart(int threads);
  // The workers started so far.
  int Workers();

  CThreadPool() = default;
  ~CThreadPool();
  CThreadPool(const CThreadPool&) = delete;
  CThreadPool& operator=(const CThreadPool&) = delete;

 private:
  using TaskFunction = void (*)(const void* context, int index);

  struct Job {
    TaskFunction function = nullptr;
    const void* context = nullptr;
    int count = 0;
    int next = 0;      // the next task index to hand out
    int finished = 0;  // tasks done
    int helpers = 0;   // workers that may still join
    int inside = 0;    // workers taking tasks of this job now
  };

  template <typename Task>
  static void CallTask(const void* context, int index) {
    (*static_cast<const Task*>(context))(index);
  }

  void RunTasks(int count, int threads, TaskFunction function, const void* context);
  void EnsureWorkers(int wanted);  // with mutex_ held
  void WorkerLoop();
  // Takes and runs tasks of job until none is left; mutex_ held on entry and on return.
  void Work(Job& job, std::unique_lock<std::mutex>& lock);

  std::mutex mutex_;
  std::condition_variable wake_;  // workers: a job wants helpers, or the pool closes
  std::condition_variable done_;  // callers: a job of theirs may be complete
  std::vector<Job*> jobs_;        // jobs that may still take helpers
  std::vector<std::thread> workers_;
  bool closing_ = false;
};

}  // namespace orvo
