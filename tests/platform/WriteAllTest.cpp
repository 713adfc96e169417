// The one write-everything loop: every byte through a pipe that takes less at a time, a signal
// while it waits, and the errno of each failure.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "platform/WriteAll.h"

namespace {

std::atomic<int> g_signals{0};
void CountSignal(int) { g_signals.fetch_add(1); }

std::string Pattern(size_t size) {
  std::string data(size, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 31 + i / 977);
  return data;
}

// More than a pipe and more than a piece: the writer waits for the reader, and a signal (its
// handler installed without SA_RESTART, so that a waiting write fails with EINTR) does not end it.
TEST(WriteAll, EveryByteThroughAPipeWithASignalWhileItWaits) {
  struct sigaction action {};
  action.sa_handler = CountSignal;
  struct sigaction previous {};
  ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const std::string data = Pattern(3 * kIoPieceBytes + 12345);
  const pthread_t writer = pthread_self();
  std::string got;
  std::thread reader([&] {
    for (int i = 0; i < 3; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      pthread_kill(writer, SIGUSR1);
    }
    char buffer[4096];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0) got.append(buffer, static_cast<size_t>(n));
  });
  const bool written = WriteAll(fds[1], data.data(), data.size());
  close(fds[1]);
  reader.join();
  close(fds[0]);
  sigaction(SIGUSR1, &previous, nullptr);
  EXPECT_TRUE(written);
  EXPECT_GE(g_signals.load(), 1);
  EXPECT_EQ(got.size(), data.size());
  EXPECT_TRUE(got == data);
}

TEST(WriteAllTest, WritesEveryByteThroughAPipeAndReportsAClosedOne) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // More than a pipe holds at once, so the writer loops; a reader drains it alongside.
  std::string data(300000, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 31);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(fds[0]);
    _exit(WriteAll(fds[1], data.data(), data.size()) ? 0 : 1);
  }
  close(fds[1]);
  std::string got;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fds[0], buffer, sizeof buffer)) > 0) got.append(buffer, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(got, data);

  ASSERT_EQ(pipe(fds), 0);
  close(fds[0]);
  signal(SIGPIPE, SIG_IGN);
  EXPECT_FALSE(WriteAll(fds[1], data.data(), 10));
  close(fds[1]);
}

TEST(WriteAll, FailuresKeepTheirErrno) {
  const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
  if (full >= 0) {
    errno = 0;
    EXPECT_FALSE(WriteAll(full, "abc", 3));
    EXPECT_EQ(errno, ENOSPC);
    close(full);
  }
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[0]);
  const auto previous = signal(SIGPIPE, SIG_IGN);
  errno = 0;
  EXPECT_FALSE(WriteAll(fds[1], "abc", 3));
  EXPECT_EQ(errno, EPIPE);
  signal(SIGPIPE, previous);
  close(fds[1]);
  errno = 0;
  EXPECT_FALSE(WriteAll(-1, "abc", 3));
  EXPECT_EQ(errno, EBADF);
  EXPECT_TRUE(WriteAll(-1, "", 0));  // nothing to write: no call at all
}

}  // namespace
