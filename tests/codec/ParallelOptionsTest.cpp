// The settings of each encoder and decoder object (CodecOptions): each object codes with its own
// path, thread count and pool whatever the process-wide count says, objects with different
// options code at once in one process, and an object without options takes the process's. Every
// setting gives the bytes and pixels of one thread on the reference path.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "FastSupport.h"
#include "ParallelSupport.h"
#include "codec/CodecOptions.h"
#include "codec/JpegDecoder.h"
#include "codec/JpegEncoder.h"
#include "codec/JppDecoder.h"
#include "codec/JppEncoder.h"
#include "codec/ThreadPool.h"

using namespace orvo;

namespace {

using codectest::Bitmap24;
using paralleltest::ScopedMinStripMcus;
using paralleltest::ScopedThreads;

// 40 MCU rows: more strips than any thread count below wants, with strips of one MCU row.
Bitmap24 Picture() {
  std::mt19937 random(21);
  return fasttest::RandomPicture(64, 640, fasttest::Pattern::Smooth, random);
}

template <typename Encoder>
std::vector<uint8_t> Encode(const Bitmap24& picture, const CodecOptions* options) {
  const size_t capacity = std::is_same_v<Encoder, CJpegEncoder> ? MaxJpegStreamSize(picture.width, picture.height)
                                                                : MaxJppStreamSize(picture.width, picture.height);
  Encoder encoder = options ? Encoder(75, *options) : Encoder(75);
  std::vector<uint8_t> out(capacity);
  int length = 0;
  if (!encoder.Encode(picture.rows.data(), out.data(), picture.width, picture.height, &length, capacity)) return {};
  out.resize(static_cast<size_t>(length));
  return out;
}

template <typename Decoder>
std::vector<uint8_t> Decode(const std::vector<uint8_t>& stream, const CodecOptions* options) {
  Decoder decoder = options ? Decoder(*options) : Decoder();
  int width = 0, height = 0, headerLength = 0;
  if (!decoder.ReadHeader(stream.data(), static_cast<int32_t>(stream.size()), &width, &height, &headerLength))
    return {};
  std::vector<uint8_t> rows(static_cast<size_t>((3 * width + 3) / 4) * 4 * static_cast<size_t>(height), 0x5C);
  if (!decoder.Decode(stream.data() + headerLength, rows.data())) return {};
  return rows;
}

struct Case {
  int threads;
  bool ownPool;
};
// One thread, threads below and above those the decoder's walk needs (3), more than the CPUs.
constexpr Case kCases[] = {{1, false}, {2, true}, {3, true}, {4, false}, {7, true}, {16, true}};

std::vector<CodecPath> AllPaths() {
  std::vector<CodecPath> paths{CodecPath::Reference};
  for (CodecPath path : fasttest::FastPaths()) paths.push_back(path);
  return paths;
}

template <typename Encoder, typename Decoder>
void ExpectEachObjectsOptionsHonoured(const std::string& what) {
  const Bitmap24 picture = Picture();
  const ScopedMinStripMcus small;
  // The process's count says one thread: any threads an object uses are its own options'.
  const ScopedThreads oneForTheProcess(1);
  const CodecOptions reference{CodecPath::Reference, 1};
  const std::vector<uint8_t> stream = Encode<Encoder>(picture, &reference);
  const std::vector<uint8_t> pixels = Decode<Decoder>(stream, &reference);
  ASSERT_FALSE(stream.empty());
  ASSERT_FALSE(pixels.empty());
  for (CodecPath path : AllPaths()) {
    for (const Case& c : kCases) {
      SCOPED_TRACE(what + ", " + CodecPathName(path) + ", " + std::to_string(c.threads) + " threads" +
                   (c.ownPool ? ", a pool of its own" : ", the process pool"));
      CThreadPool pool;
      const CodecOptions options{path, c.threads, c.ownPool ? &pool : nullptr};
      const int processWorkers = CThreadPool::Process().Workers();
      EXPECT_EQ(Encode<Encoder>(picture, &options), stream);
      if (c.ownPool) {
        // The encoder's strips ran on this pool: as many workers as its threads besides the caller.
        EXPECT_EQ(pool.Workers(), c.threads - 1);
        EXPECT_EQ(CThreadPool::Process().Workers(), processWorkers);
      }
      EXPECT_EQ(Decode<Decoder>(stream, &options), pixels);
      if (c.ownPool) {
        EXPECT_EQ(pool.Workers(), c.threads - 1);
        EXPECT_EQ(CThreadPool::Process().Workers(), processWorkers);
      }
    }
  }
}

TEST(ParallelOptionsTest, EachJpegObjectCodesWithItsOwnPathThreadsAndPool) {
  ExpectEachObjectsOptionsHonoured<CJpegEncoder, CJpegDecoder>("JPEG");
}

TEST(ParallelOptionsTest, EachJppObjectCodesWithItsOwnPathThreadsAndPool) {
  ExpectEachObjectsOptionsHonoured<CJppEncoder, CJppDecoder>("JPP");
}

TEST(ParallelOptionsTest, ObjectsWithDifferentOptionsCodeAtOnceInOneProcess) {
  const Bitmap24 picture = Picture();
  const ScopedMinStripMcus small;
  const CodecOptions reference{CodecPath::Reference, 1};
  const std::vector<uint8_t> jpeg = Encode<CJpegEncoder>(picture, &reference);
  const std::vector<uint8_t> pixels = Decode<CJpegDecoder>(jpeg, &reference);
  ASSERT_FALSE(jpeg.empty());

  CThreadPool first, second;
  const CodecOptions options[] = {{FastestCodecPath(), 5, &first},
                                  {FastestCodecPath(), 3, &second},
                                  {CodecPath::Reference, 4, &first},
                                  {FastestCodecPath(), 7, nullptr},
                                  {FastestCodecPath(), 1, nullptr}};
  constexpr int kRounds = 4;
  std::vector<std::vector<uint8_t>> streams(std::size(options)), decoded(std::size(options));
  std::vector<int> sameStreams(std::size(options), 0), samePixels(std::size(options), 0);
  std::vector<std::thread> coders;
  for (size_t i = 0; i < std::size(options); ++i) {
    coders.emplace_back([&, i] {
      for (int round = 0; round < kRounds; ++round) {
        sameStreams[i] += Encode<CJpegEncoder>(picture, &options[i]) == jpeg ? 1 : 0;
        samePixels[i] += Decode<CJpegDecoder>(jpeg, &options[i]) == pixels ? 1 : 0;
      }
    });
  }
  for (std::thread& coder : coders) coder.join();
  for (size_t i = 0; i < std::size(options); ++i) {
    SCOPED_TRACE("options " + std::to_string(i) + ": " + std::to_string(options[i].threads) + " threads");
    EXPECT_EQ(sameStreams[i], kRounds);
    EXPECT_EQ(samePixels[i], kRounds);
  }
  // Two objects shared the first pool: it holds the workers of the larger count.
  EXPECT_GE(first.Workers(), 4);
  EXPECT_EQ(second.Workers(), 2);
}

TEST(ParallelOptionsTest, WithoutOptionsTheProcessPathCountAndPoolApply) {
  const Bitmap24 picture = Picture();
  const ScopedMinStripMcus small;
  const CodecOptions reference{CodecPath::Reference, 1};
  const std::vector<uint8_t> jpeg = Encode<CJpegEncoder>(picture, &reference);
  const std::vector<uint8_t> pixels = Decode<CJpegDecoder>(jpeg, &reference);

  {
    // The default path of the process when the object is built.
    const fasttest::ScopedCodecPath path(CodecPath::Reference);
    EXPECT_EQ(CJpegDecoder().Options().path, CodecPath::Reference);
    EXPECT_EQ(CJppEncoder(50).Options().path, CodecPath::Reference);
    EXPECT_EQ(CodecOptions{}.path, CodecPath::Reference);
  }
  CJpegDecoder plain;
  EXPECT_EQ(plain.Options().threads, 0);
  EXPECT_EQ(plain.Options().pool, nullptr);
  EXPECT_EQ(&plain.Options().Pool(), &CThreadPool::Process());

  // The process-wide count, read when the object codes: on a pool given without a count, exactly
  // its threads are used.
  for (int processCount : {1, 3, 6}) {
    SCOPED_TRACE(std::to_string(processCount) + " threads for the process");
    const ScopedThreads scope(processCount);
    EXPECT_EQ(plain.Options().Threads(), processCount);
    CThreadPool pool;
    const CodecOptions countless{DefaultCodecPath(), 0, &pool};
    EXPECT_EQ(Encode<CJpegEncoder>(picture, &countless), jpeg);
    EXPECT_EQ(Decode<CJpegDecoder>(jpeg, &countless), pixels);
    EXPECT_EQ(pool.Workers(), processCount - 1);
    // Objects built without options, on the process pool.
    EXPECT_EQ(Encode<CJpegEncoder>(picture, nullptr), jpeg);
    EXPECT_EQ(Decode<CJpegDecoder>(jpeg, nullptr), pixels);
    EXPECT_GE(CThreadPool::Process().Workers(), processCount - 1);
  }
}

TEST(ParallelOptionsTest, StartingThreadsPrestartsTheOptionsPool) {
  CThreadPool pool;
  StartCodecThreads({DefaultCodecPath(), 5, &pool});
  EXPECT_EQ(pool.Workers(), 4);
  StartCodecThreads({DefaultCodecPath(), 2, &pool});
  EXPECT_EQ(pool.Workers(), 4) << "workers are kept";
}

}  // namespace
