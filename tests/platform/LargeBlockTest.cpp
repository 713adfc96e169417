#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

#include "platform/LargeBlock.h"

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

// Restores the huge-page bound on scope exit.
class ScopedBound {
 public:
  explicit ScopedBound(long ns) : m_old(SetHugePageBoundForTesting(ns)) {}
  ~ScopedBound() { SetHugePageBoundForTesting(m_old); }

 private:
  long m_old;
};

// How many of the pages of [block, block + bytes) are resident.
std::size_t ResidentPages(const void* block, std::size_t bytes) {
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  const auto start = reinterpret_cast<std::uintptr_t>(block) / page * page;
  const std::size_t length = reinterpret_cast<std::uintptr_t>(block) + bytes - start;
  std::vector<unsigned char> resident((length + page - 1) / page);
  if (mincore(reinterpret_cast<void*>(start), length, resident.data()) != 0) return 0;
  std::size_t count = 0;
  for (unsigned char r : resident) count += r & 1;
  return count;
}

// Whether madvise can fault a range in before it is touched (Linux 5.14 on).
bool KernelFaultsInAhead() {
#ifdef MADV_POPULATE_WRITE
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  void* probe = mmap(nullptr, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (probe == MAP_FAILED) return false;
  const bool works = madvise(probe, page, MADV_POPULATE_WRITE) == 0;
  munmap(probe, page);
  return works;
#else
  return false;
#endif
}

// Every byte of a block can be written and read back, whichever pages it ended up in.
TEST(LargeBlock, EverySizeHoldsItsBytes) {
  const std::size_t sizes[] = {1, 4095, kHugePage - 1, kHugePage, kHugePage + 1, 5 * kHugePage + 123};
  for (long bound : {0L, 400'000L, 1'000'000'000L}) {
    const ScopedBound scoped(bound);
    for (std::size_t size : sizes) {
      for (bool whole : {true, false}) {
        SCOPED_TRACE(testing::Message() << "bound " << bound << " size " << size << (whole ? " whole" : " sparse"));
        LargeBlockPtr<std::uint8_t> block =
            whole ? MakeLargeBlock<std::uint8_t>(size) : MakeSparseBlock<std::uint8_t>(size);
        ASSERT_TRUE(block);
        if (whole && size >= kHugePage) {
          EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block.get()) % kHugePage, 0u);
        }
        for (std::size_t i = 0; i < size; ++i) block[i] = static_cast<std::uint8_t>(i * 7 + 3);
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < size; ++i) wrong += block[i] != static_cast<std::uint8_t>(i * 7 + 3);
        EXPECT_EQ(wrong, 0u);
      }
    }
  }
}

TEST(LargeBlock, NothingForNoBytesOrTooMany) {
  EXPECT_FALSE(MakeLargeBlock<std::uint8_t>(0));
  EXPECT_FALSE(MakeSparseBlock<std::uint8_t>(0));
  EXPECT_FALSE(MakeLargeBlock<std::uint32_t>(static_cast<std::size_t>(-1) / 2));
  EXPECT_FALSE(MakeSparseBlock<std::uint32_t>(static_cast<std::size_t>(-1) / 2));
  EXPECT_EQ(AllocateLargeBlock(static_cast<std::size_t>(-1) - 16), nullptr);
}

// A block one writer fills has its huge pages in memory when it is handed out, while they come
// within the bound; one that threads fill has its first (the probe that tells which pages the
// rest gets); a sparse one has none but what the allocator wrote.
TEST(LargeBlock, WholeBlocksAreProbedAndSparseOnesAreNotTouched) {
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  const std::size_t size = 8 * kHugePage + 5000;
  const ScopedBound scoped(1'000'000'000L);
  LargeBlockPtr<std::uint8_t> whole = MakeLargeBlock<std::uint8_t>(size);
  ASSERT_TRUE(whole);
  if (!KernelFaultsInAhead()) GTEST_SKIP() << "this kernel cannot fault in a range ahead (MADV_POPULATE_WRITE)";
  EXPECT_EQ(ResidentPages(whole.get(), 8 * kHugePage), 8 * kHugePage / page);
  LargeBlockPtr<std::uint8_t> threads = MakeThreadFilledBlock<std::uint8_t>(size);
  ASSERT_TRUE(threads);
  EXPECT_EQ(ResidentPages(threads.get(), kHugePage), kHugePage / page);

  LargeBlockPtr<std::uint8_t> sparse = MakeSparseBlock<std::uint8_t>(size);
  ASSERT_TRUE(sparse);
  EXPECT_LE(ResidentPages(sparse.get() + kHugePage, 6 * kHugePage), 1u);
}

}  // namespace
