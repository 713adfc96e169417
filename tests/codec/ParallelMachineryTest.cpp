// The pieces of the threaded paths on their own: the process's thread pool, the cutting of a
// picture into strips and the joining of bit strings coded apart.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "FastSupport.h"
#include "ParallelSupport.h"
#include "codec/BitStringJoin.h"
#include "codec/CodecThreads.h"
#include "codec/JpegDecoder.h"
#include "codec/JpegEncoder.h"
#include "codec/StripPlan.h"
#include "codec/ThreadPool.h"

using namespace orvo;

namespace {

TEST(ParallelThreadPoolTest, RunsEveryTaskOnceForEveryThreadCount) {
  for (int threads : {1, 2, 3, 8, 33}) {
    for (int count : {0, 1, 2, 5, 100}) {
      std::vector<std::atomic<int>> runs(static_cast<size_t>(count));
      CThreadPool::Process().Run(count, threads, [&](int i) { runs[static_cast<size_t>(i)].fetch_add(1); });
      for (int i = 0; i < count; ++i) {
        ASSERT_EQ(runs[static_cast<size_t>(i)].load(), 1)
            << "task " << i << " of " << count << ", " << threads << " threads";
      }
    }
  }
}

TEST(ParallelThreadPoolTest, TasksMayRunPoolJobsThemselvesAndCallersMayShareThePool) {
  std::atomic<int> total{0};
  const auto outer = [&] {
    CThreadPool::Process().Run(6, 4, [&](int) { CThreadPool::Process().Run(5, 3, [&](int) { total.fetch_add(1); }); });
  };
  std::vector<std::thread> callers;
  for (int c = 0; c < 4; ++c) callers.emplace_back(outer);
  for (std::thread& caller : callers) caller.join();
  EXPECT_EQ(total.load(), 4 * 6 * 5);
}

// Where the system starts fewer workers than a call wants (a pids limit), the tasks run on those
// there are, down to the calling thread alone: every task once, none lost, no exception.
TEST(ParallelThreadPoolTest, WorkersThatCannotStartLeaveTheTasksToThoseThereAre) {
  for (int limit : {0, 1, 2}) {
    SCOPED_TRACE(limit);
    SetWorkerStartLimitForTesting(limit);
    {
      CThreadPool pool;
      std::vector<std::atomic<int>> runs(50);
      EXPECT_NO_THROW(pool.Prestart(8));
      EXPECT_NO_THROW(pool.Run(50, 8, [&](int i) { runs[static_cast<size_t>(i)].fetch_add(1); }));
      for (const std::atomic<int>& r : runs) EXPECT_EQ(r.load(), 1);
    }
    SetWorkerStartLimitForTesting(-1);
  }
}

// The codec in a process that may start no threads, or one: the bytes and pixels of one thread.
// (In a child of fork(), whose pool starts empty.)
TEST(PoolAfterFork, CodecWithoutWorkersGivesTheSameBytesAndPixels) {
  std::mt19937 random(5);
  const codectest::Bitmap24 picture = fasttest::RandomPicture(320, 256, fasttest::Pattern::Smooth, random);
  const auto encode = [&picture](int threads) {
    const paralleltest::ScopedThreads scope(threads);
    std::vector<uint8_t> out(MaxJpegStreamSize(picture.width, picture.height));
    int length = 0;
    CJpegEncoder encoder(80);
    if (!encoder.Encode(picture.rows.data(), out.data(), picture.width, picture.height, &length, out.size()))
      return out;
    out.resize(static_cast<size_t>(length));
    CJpegDecoder decoder;
    int width = 0, height = 0, headerLength = 0;
    if (!decoder.ReadHeader(out.data(), length, &width, &height, &headerLength)) return std::vector<uint8_t>{};
    std::vector<uint8_t> rows(static_cast<size_t>((3 * width + 3) / 4 * 4) * static_cast<size_t>(height));
    decoder.Decode(out.data() + headerLength, rows.data());
    out.insert(out.end(), rows.begin(), rows.end());
    return out;
  };
  const std::vector<uint8_t> one = encode(1);
  ASSERT_FALSE(one.empty());
  for (int limit : {0, 1}) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      SetWorkerStartLimitForTesting(limit);
      ::_exit(encode(8) == one ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << limit << " workers";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "other bytes or pixels with " << limit << " workers";
  }
}

// A child of fork() inherits the pool object but none of its workers; it must get workers of its
// own rather than run every task on the calling thread (or wait for threads that are not there).
// Named outside the ThreadSanitizer selection: forking a threaded process is not what that run is for.
TEST(PoolAfterFork, ChildRunsTasksOnWorkersOfItsOwn) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "threads started in a forked child under AddressSanitizer are too slow to take tasks";
#endif
  CThreadPool::Process().Prestart(4);
  CThreadPool::Process().Run(8, 4, [](int) {});
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::mutex mutex;
    std::set<std::thread::id> ids;
    CThreadPool::Process().Run(64, 4, [&](int) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      std::lock_guard<std::mutex> lock(mutex);
      ids.insert(std::this_thread::get_id());
    });
    ::_exit(ids.size() > 1 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the child ran every task on one thread";
}

TEST(ParallelStripPlanTest, StripsCoverTheRowsInOrderAndSmallPicturesGetNone) {
  {
    const paralleltest::ScopedThreads scope(4, 0);  // the default minimum work per strip
    EXPECT_TRUE(PlanStrips(4, 4, 4).empty()) << "16 MCUs are not worth a thread";
    EXPECT_TRUE(PlanStrips(375, 500, 1).empty()) << "one thread codes on its own";
    EXPECT_TRUE(PlanStrips(1, 4000, 8).empty()) << "one MCU row is never cut";
  }
  const paralleltest::ScopedThreads scope(4);
  struct Case {
    int rows, perRow, threads;
  };
  for (const Case& c : {Case{2, 1, 2}, Case{7, 3, 2}, Case{100, 1, 16}, Case{375, 500, 15}, Case{5, 9, 64}}) {
    const std::vector<RowRange> strips = PlanStrips(c.rows, c.perRow, c.threads);
    ASSERT_GE(strips.size(), 2u) << c.rows << " rows";
    EXPECT_LE(static_cast<int>(strips.size()), c.rows);
    int row = 0;
    for (const RowRange& strip : strips) {
      EXPECT_EQ(strip.begin, row);
      EXPECT_GT(strip.end, strip.begin);
      EXPECT_LE(strip.end - strip.begin,
                (c.rows + static_cast<int>(strips.size()) - 1) / static_cast<int>(strips.size()));
      row = strip.end;
    }
    EXPECT_EQ(row, c.rows);
  }
}

// The joined segment as one coder writes it, bit by bit.
std::vector<uint8_t> JoinBitByBit(const std::vector<std::vector<uint8_t>>& strings, const std::vector<uint64_t>& bits,
                                  bool stuffing) {
  std::vector<uint8_t> out;
  unsigned byte = 0;
  int count = 0;
  const auto put = [&](unsigned bit) {
    byte = (byte << 1) | bit;
    if (++count == 8) {
      out.push_back(static_cast<uint8_t>(byte));
      if (stuffing && byte == 0xFF) out.push_back(0x00);
      byte = 0;
      count = 0;
    }
  };
  for (size_t i = 0; i < strings.size(); ++i) {
    for (uint64_t b = 0; b < bits[i]; ++b) put((strings[i][b >> 3] >> (7 - (b & 7))) & 1u);
  }
  while (count != 0) put(stuffing ? 1u : 0u);
  return out;
}

TEST(ParallelBitJoinTest, JoinedStringsEqualOneCodersBitsWithStuffingAndPadding) {
  std::mt19937 random(14);
  for (int trial = 0; trial < 400; ++trial) {
    const bool stuffing = (trial & 1) != 0;
    const int n = 1 + static_cast<int>(random() % 9);
    std::vector<std::vector<uint8_t>> strings(static_cast<size_t>(n));
    std::vector<uint64_t> bits(static_cast<size_t>(n));
    std::vector<CodedBits> coded(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
      // Lengths from 0 bits (a string that adds nothing) to a few hundred; runs of 1-bits give
      // 0xFF bytes at every alignment.
      bits[static_cast<size_t>(i)] = random() % 4 == 0 ? random() % 9 : random() % 400;
      std::vector<uint8_t>& s = strings[static_cast<size_t>(i)];
      s.resize((bits[static_cast<size_t>(i)] + 7) / 8 + 8);
      const bool ones = random() % 3 == 0;
      for (uint8_t& byte : s) byte = ones ? (random() % 5 == 0 ? 0x7F : 0xFF) : static_cast<uint8_t>(random());
      coded[static_cast<size_t>(i)] = CodedBits{s.data(), bits[static_cast<size_t>(i)]};
    }
    const std::vector<uint8_t> expected = JoinBitByBit(strings, bits, stuffing);
    CBitStringJoiner joiner;
    joiner.Plan(coded, stuffing);
    for (int i = n - 1; i >= 0; --i) joiner.CountStuffing(i);
    const size_t length = joiner.Place();
    ASSERT_EQ(length, expected.size()) << "trial " << trial;
    std::vector<uint8_t> out(length + 16, 0xA5);
    for (int i = n - 1; i >= 0; --i) joiner.Write(i, out.data());
    for (size_t at = 0; at < length; ++at) {
      ASSERT_EQ(out[at], expected[at]) << "trial " << trial << ", byte " << at << " of " << length;
    }
    for (size_t at = length; at < out.size(); ++at) ASSERT_EQ(out[at], 0xA5) << "written past the segment";
  }
}

}  // namespace
