#include "codec/ThreadPool.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <system_error>

namespace orvo {

namespace {

// More workers than this are never started, whatever is asked.
constexpr int kMaxWorkers = 1023;

// Test seam: how many workers may be started in all before a start fails as the system's would.
std::atomic<int> g_workerStartLimit{-1};

std::atomic<CThreadPool*> g_processPool{nullptr};
std::atomic<pid_t> g_poolOwner{0};

}  // namespace

CThreadPool& CThreadPool::Process() {
  // Never destroyed: workers may still wait on it while static objects are torn down at exit.
  // A child of fork() has none of the parent's workers, so it makes a fresh pool of its own; the
  // old one, whose threads live only in the parent, is left untouched. Told by the process id,
  // which holds whatever runs the fork (atfork handlers do not run under every sanitizer).
  const pid_t pid = ::getpid();
  CThreadPool* pool = g_processPool.load(std::memory_order_acquire);
  if (pool && g_poolOwner.load(std::memory_order_acquire) == pid) return *pool;
  static std::mutex making;
  std::lock_guard<std::mutex> lock(making);
  pool = g_processPool.load(std::memory_order_acquire);
  if (pool && g_poolOwner.load(std::memory_order_acquire) == pid) return *pool;
  pool = new CThreadPool;
  g_poolOwner.store(pid, std::memory_order_release);
  g_processPool.store(pool, std::memory_order_release);
  return *pool;
}

CThreadPool::~CThreadPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closing_ = true;
  }
  wake_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

void CThreadPool::EnsureWorkers(int wanted) {
  wanted = std::min(wanted, kMaxWorkers);
  while (static_cast<int>(workers_.size()) < wanted) {
    try {
      const int limit = g_workerStartLimit.load(std::memory_order_relaxed);
      if (limit >= 0 && static_cast<int>(workers_.size()) >= limit) {
        throw std::system_error(EAGAIN, std::generic_category(), "thread start refused for testing");
      }
      workers_.emplace_back([this] { WorkerLoop(); });
    } catch (const std::system_error&) {
      // The process may start no more threads (a pids limit, no memory for a stack): the work
      // goes to the workers there are, the calling thread among them, and gives the same output.
      return;
    }
  }
}

void SetWorkerStartLimitForTesting(int workers) { g_workerStartLimit.store(workers, std::memory_order_relaxed); }

void CThreadPool::Prestart(int threads) {
  std::lock_guard<std::mutex> lock(mutex_);
  EnsureWorkers(threads - 1);
}

int CThreadPool::Workers() {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<int>(workers_.size());
}

void CThreadPool::RunTasks(int count, int threads, TaskFunction function, const void* context) {
  if (count <= 0) return;
  if (threads <= 1 || count == 1) {
    for (int i = 0; i < count; ++i) function(context, i);
    return;
  }
  Job job;
  job.function = function;
  job.context = context;
  job.count = count;
  job.helpers = std::min(threads, count) - 1;
  std::unique_lock<std::mutex> lock(mutex_);
  EnsureWorkers(job.helpers);
  jobs_.push_back(&job);
  lock.unlock();
  wake_.notify_all();
  lock.lock();
  Work(job, lock);
  // The job lives on this stack: wait until no worker can touch it any more.
  done_.wait(lock, [&job] { return job.finished == job.count && job.inside == 0; });
  const auto at = std::find(jobs_.begin(), jobs_.end(), &job);
  if (at != jobs_.end()) jobs_.erase(at);
}

void CThreadPool::Work(Job& job, std::unique_lock<std::mutex>& lock) {
  while (job.next < job.count) {
    const int index = job.next++;
    if (job.next == job.count) {
      // Nothing left to hand out: no worker needs to find this job any more.
      const auto at = std::find(jobs_.begin(), jobs_.end(), &job);
      if (at != jobs_.end()) jobs_.erase(at);
    }
    lock.unlock();
    job.function(job.context, index);
    lock.lock();
    ++job.finished;
  }
}

void CThreadPool::WorkerLoop() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    Job* job = nullptr;
    wake_.wait(lock, [&] {
      if (closing_) return true;
      for (Job* candidate : jobs_) {
        if (candidate->helpers > 0 && candidate->next < candidate->count) {
          job = candidate;
          return true;
        }
      }
      return false;
    });
    if (closing_) return;
    --job->helpers;
    ++job->inside;
    Work(*job, lock);
    --job->inside;
    if (job->finished == job->count && job->inside == 0) done_.notify_all();
  }
}

}  // namespace orvo
