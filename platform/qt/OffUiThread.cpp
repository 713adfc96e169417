#include "platform/qt/OffUiThread.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QThread>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/Host.h"

namespace {

bool g_bWorking = false;  // read and written on the user-interface thread only

// Hands every box and dialog of the work to the user-interface thread and waits for its
// answer: the host's calls reach Qt from that thread only.
class CUiThreadHost : public CHost {
 public:
  CUiThreadHost(CHost& inner, QAbstractEventDispatcher* dispatcher) : m_inner(inner), m_pDispatcher(dispatcher) {}

  int MessageBox(const char* text, const char* caption, UINT style) override {
    int result = 0;
    OnUiThread([&] { result = m_inner.MessageBox(text, caption, style); });
    return result;
  }
  INT_PTR DoModalFileDialog(CFileDialog& dialog) override {
    INT_PTR result = 0;
    OnUiThread([&] { result = m_inner.DoModalFileDialog(dialog); });
    return result;
  }
  INT_PTR DoModalDialog(CDialog& dialog) override {
    INT_PTR result = 0;
    OnUiThread([&] { result = m_inner.DoModalDialog(dialog); });
    return result;
  }

  // The worker: runs `work`, then says it has ended.
  void RunWork(const std::function<void()>& work) {
    try {
      work();
    } catch (...) {
      m_failure = std::current_exception();
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bEnded = true;
    m_pDispatcher->wakeUp();
  }

  // The user-interface thread: paints and carries out the work's requests until it has ended.
  void Wait() {
    const auto flags = QEventLoop::ExcludeUserInputEvents | QEventLoop::X11ExcludeTimers;
    std::unique_lock<std::mutex> lock(m_mutex);
    while (true) {
      if (m_request) {
        const std::function<void()> request = std::move(m_request);
        m_request = nullptr;
        lock.unlock();
        std::exception_ptr failure;
        try {
          request();
        } catch (...) {
          failure = std::current_exception();
        }
        lock.lock();
        m_requestFailure = failure;
        m_bAnswered = true;
        m_answered.notify_all();
        continue;
      }
      if (m_bEnded) break;
      lock.unlock();
      // Sleeps until an event comes or the worker wakes the thread.
      m_pDispatcher->processEvents(flags | QEventLoop::WaitForMoreEvents);
      lock.lock();
    }
    if (m_failure) std::rethrow_exception(m_failure);
  }

 private:
  void OnUiThread(const std::function<void()>& call) {
    if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
      call();
      return;
    }
    std::unique_lock<std::mutex> lock(m_mutex);
    m_request = call;
    m_bAnswered = false;
    m_pDispatcher->wakeUp();
    m_answered.wait(lock, [this] { return m_bAnswered; });
    if (m_requestFailure) std::rethrow_exception(std::exchange(m_requestFailure, nullptr));
  }

  CHost& m_inner;
  QAbstractEventDispatcher* m_pDispatcher;
  std::mutex m_mutex;
  std::condition_variable m_answered;
  std::function<void()> m_request;  // a call waiting for the user-interface thread
  bool m_bAnswered = false;
  bool m_bEnded = false;
  std::exception_ptr m_failure;         // thrown by the work
  std::exception_ptr m_requestFailure;  // thrown by a call on the user-interface thread
};

}  // namespace

void RunOffUiThread(const std::function<void()>& work) {
  QCoreApplication* application = QCoreApplication::instance();
  QAbstractEventDispatcher* dispatcher =
      application ? QAbstractEventDispatcher::instance(application->thread()) : nullptr;
  if (!dispatcher || QThread::currentThread() != application->thread() || g_bWorking) {
    work();
    return;
  }
  CUiThreadHost host(Host(), dispatcher);
  const ScopedHost installed(host);
  g_bWorking = true;
  std::thread worker([&] { host.RunWork(work); });
  try {
    host.Wait();
  } catch (...) {
    worker.join();
    g_bWorking = false;
    throw;
  }
  worker.join();
  g_bWorking = false;
}

bool IsWorkOffUiThread() { return g_bWorking; }
