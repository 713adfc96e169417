// Work run off the user-interface thread: it runs on another thread, its boxes are shown by the
// user-interface thread in the order it asks for them (the answers going back to it), posted
// events such as repaints are delivered while it runs, and what it throws comes out of the call.
#include <gtest/gtest.h>

#include <QApplication>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/Host.h"
#include "platform/qt/OffUiThread.h"

namespace {

// Records each box with the thread it was shown on; answers them in turn from `answers`.
class CThreadRecordingHost : public CHost {
 public:
  int MessageBox(const char* text, const char* /*caption*/, UINT /*style*/) override {
    boxes.push_back(text);
    onUiThread.push_back(QThread::currentThread() == QApplication::instance()->thread());
    return answers.empty() ? IDOK : answers[(boxes.size() - 1) % answers.size()];
  }
  INT_PTR DoModalFileDialog(CFileDialog& /*dialog*/) override { return IDCANCEL; }
  INT_PTR DoModalDialog(CDialog& /*dialog*/) override { return IDCANCEL; }

  std::vector<std::string> boxes;
  std::vector<bool> onUiThread;
  std::vector<int> answers;
};

// Delivers posted events: stands for the repaints the waiting thread carries out.
class Counter : public QObject {
 public:
  bool event(QEvent* event) override {
    if (event->type() != QEvent::User) return QObject::event(event);
    ++delivered;
    return true;
  }
  std::atomic<int> delivered{0};
};

}  // namespace

TEST(OffUiThreadTest, WorkRunsOnAWorkerAndItsBoxesComeInOrderFromTheUserInterfaceThread) {
  CThreadRecordingHost host;
  host.answers = {IDOK, IDCANCEL, 7};
  ScopedHost installed(host);
  std::vector<int> results;
  bool workOnUiThread = true;
  bool flagged = false;
  RunOffUiThread([&] {
    workOnUiThread = QThread::currentThread() == QApplication::instance()->thread();
    flagged = IsWorkOffUiThread();
    for (const char* text : {"first", "second", "third"}) results.push_back(AfxMessageBox(text, MB_OK));
  });
  EXPECT_FALSE(workOnUiThread);
  EXPECT_TRUE(flagged);
  EXPECT_FALSE(IsWorkOffUiThread());
  EXPECT_EQ(host.boxes, (std::vector<std::string>{"first", "second", "third"}));
  EXPECT_EQ(host.onUiThread, (std::vector<bool>{true, true, true}));
  EXPECT_EQ(results, (std::vector<int>{IDOK, IDCANCEL, 7}));
  // The host the work saw was a stand-in: the one installed before is back.
  EXPECT_EQ(&Host(), &host);
}

TEST(OffUiThreadTest, PostedEventsAreDeliveredWhileTheWorkRuns) {
  Counter counter;
  std::atomic<int> seenByWork{-1};
  RunOffUiThread([&] {
    QCoreApplication::postEvent(&counter, new QEvent(QEvent::User));
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (counter.delivered.load() == 0 && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    seenByWork = counter.delivered.load();
  });
  EXPECT_EQ(seenByWork.load(), 1) << "the waiting thread did not deliver the event while the work ran";
}

TEST(OffUiThreadTest, TimersWaitAndNestedWorkRunsInPlace) {
  bool fired = false;
  QTimer::singleShot(1, [&] { fired = true; });  // a real timer: 0 would be a posted call
  bool nestedOnSameThread = false;
  RunOffUiThread([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto outer = std::this_thread::get_id();
    RunOffUiThread([&] { nestedOnSameThread = std::this_thread::get_id() == outer; });
  });
  EXPECT_TRUE(nestedOnSameThread);
  EXPECT_FALSE(fired) << "a timer went off while the work ran";
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!fired && std::chrono::steady_clock::now() < end) QApplication::processEvents();
  EXPECT_TRUE(fired);
}

TEST(OffUiThreadTest, WhatTheWorkThrowsComesOutOfTheCall) {
  EXPECT_THROW(RunOffUiThread([] { throw std::runtime_error("disk on fire"); }), std::runtime_error);
  // A throwing box: the work gets the exception and may let it through.
  class CThrowingHost : public CThreadRecordingHost {
   public:
    int MessageBox(const char*, const char*, UINT) override { throw std::logic_error("no box"); }
  } throwing;
  ScopedHost installed(throwing);
  bool caughtInWork = false;
  RunOffUiThread([&] {
    try {
      AfxMessageBox("hello");
    } catch (const std::logic_error&) {
      caughtInWork = true;
    }
  });
  EXPECT_TRUE(caughtInWork);
  EXPECT_FALSE(IsWorkOffUiThread());
}
