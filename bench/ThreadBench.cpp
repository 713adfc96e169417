// Scaling: our codecs with 1, 2, 4, ... and all the CPUs the process may use, interleaved with
// libjpeg-turbo's fast paths (one thread: the library has no other) on the same picture.
#include <memory>

#include "ChildMeasure.h"
#include "CodecAdapters.h"
#include "Drivers.h"
#include "codec/CodecThreads.h"

namespace bench {

namespace {

// Doubles from 1 while below the CPU count, then adds the count itself: 6 CPUs give 1, 2, 4, 6,
// and 8 give 1, 2, 4, 8 with no repeat. With one CPU the loop does not run and the list is just 1,
// so the single-thread row that speedups are taken from is there as well.
std::vector<int> ThreadCounts() {
  const int all = orvo::AvailableCpuCount();
  std::vector<int> counts;
  for (int t = 1; t < all; t *= 2) counts.push_back(t);
  counts.push_back(all);
  return counts;
}

// The labels of one measured path, kept at the same index as its PathSpec and later its PathTimes.
struct Row {
  std::string stage, codec;
  int threads;  // 0: libjpeg-turbo, which has one
};

}  // namespace

void BenchThreads(CFigures& figures, const NamedPicture& named, int quality, const BenchOptions& options) {
  const tools::Picture24& p = named.picture;
  const std::string prefix = named.name + ".q" + std::to_string(quality) + ".threads.";
  // Both streams are made once, before any timing, so that the decode paths measure decoding
  // alone.
  const std::vector<std::uint8_t> jpeg = OwnJpegStream(p, quality);
  const std::vector<std::uint8_t> jpp = OwnJppStream(p, quality);
  if (jpeg.empty() || jpp.empty()) {
    figures.Text(prefix + "error", "own encoders failed");
    return;
  }
  std::vector<std::unique_ptr<COutputArea>> areas;
  CTurbo turbo;
  std::vector<PathSpec> paths;
  std::vector<Row> rows;
  const auto add = [&](const Row& row, std::size_t size, bool own, auto work) {
    areas.push_back(std::make_unique<COutputArea>(size, false, own, row.stage == "decode"));
    // The lambdas keep this plain pointer. It stays valid while areas grows, since each area is a
    // heap object of its own and only the unique_ptr to it moves.
    COutputArea* area = areas.back().get();
    const int threads = row.threads;
    paths.push_back({row.stage + "." + row.codec,
                     [area] { area->Prepare(); },
                     [area, work, threads] {
                       // Set inside each run, because paths with different counts take turns; the
                       // 0 afterwards keeps this path's count from reaching the next one.
                       if (threads > 0) orvo::SetCodecThreadCount(threads);
                       const long long bytes = work(area->Take(), area->size());
                       orvo::SetCodecThreadCount(0);
                       return bytes;
                     },
                     {}});
    rows.push_back(row);
  };
  const std::size_t encoded = EncodeCapacity(p), pixels = p.rows.size();
  for (int t : ThreadCounts()) {
    add({"encode", "own_jpeg", t}, encoded, true,
        [&p, quality](std::uint8_t* o, std::size_t n) { return OwnJpegEncode(p, quality, o, n); });
    add({"encode", "own_jpp", t}, encoded, true,
        [&p, quality](std::uint8_t* o, std::size_t n) { return OwnJppEncode(p, quality, o, n); });
    add({"decode", "own_jpeg", t}, pixels, true,
        [&jpeg](std::uint8_t* o, std::size_t n) { return OwnJpegDecode(jpeg, o, n); });
    add({"decode", "own_jpp", t}, pixels, true,
        [&jpp](std::uint8_t* o, std::size_t n) { return OwnJppDecode(jpp, o, n); });
  }
  add({"encode", "turbojpeg_fast", 0}, encoded, false,
      [&p, quality, &turbo](std::uint8_t* o, std::size_t n) { return turbo.Encode(p, quality, true, o, n); });
  add({"decode", "turbojpeg_fast", 0}, pixels, false,
      [&jpeg, &p, &turbo](std::uint8_t* o, std::size_t) { return turbo.Decode(jpeg, true, p, o); });

  const std::vector<PathTimes> times = MeasureInterleaved(paths, options.runs);
  // Null for a path that failed, so that its ratios are left out rather than taken over unusable
  // times.
  const auto find = [&](const std::string& stage, const std::string& codec, int threads) -> const PathTimes* {
    for (size_t i = 0; i < rows.size(); ++i) {
      if (rows[i].stage == stage && rows[i].codec == codec && rows[i].threads == threads && times[i].ok) {
        return &times[i];
      }
    }
    return nullptr;
  };
  for (size_t i = 0; i < rows.size(); ++i) {
    const Row& row = rows[i];
    const std::string name = prefix + row.stage + "." + row.codec;
    // The libjpeg-turbo rows hold 0 as their thread count but are filed in the column for one
    // thread.
    const int column = row.threads > 0 ? row.threads : 1;
    if (!times[i].ok) {
      figures.Text(name + ".error", "failed", column);
      continue;
    }
    figures.Spreads(name + ".ms", Summarise(Scaled(times[i].seconds, 1e3)), 2, column);
    if (row.threads == 0) continue;
    // Round by round: one thread's time over this count's, and libjpeg-turbo's over ours.
    if (const PathTimes* one = find(row.stage, row.codec, 1)) {
      // 80 ms with one thread against 20 ms with four gives 4. The row for one thread is compared
      // with itself and gives 1.
      figures.Spreads(name + ".speedup_over_1", Summarise(RoundRatios(one->seconds, times[i].seconds)), 3, column);
    }
    if (const PathTimes* other = find(row.stage, "turbojpeg_fast", 0)) {
      // Above 1 means our codec was faster: 30 ms for libjpeg-turbo against 20 ms for ours gives
      // 1.5.
      figures.Spreads(name + ".ratio_vs_turbojpeg_fast", Summarise(RoundRatios(other->seconds, times[i].seconds)), 3,
                      column);
    }
  }
}

}  // namespace bench
