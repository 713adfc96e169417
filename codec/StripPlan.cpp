#include "codec/StripPlan.h"

#include <algorithm>

#include "codec/CodecThreads.h"

namespace orvo {

namespace {

// Strips per thread: enough to even out strips of unequal detail, few enough to keep the work
// per strip (and per join) small.
constexpr int kStripsPerThread = 3;

}  // namespace

std::vector<RowRange> PlanStrips(int mcuRows, int mcusPerRow, int threads) {
  std::vector<RowRange> strips;
  if (threads <= 1 || mcuRows < 2 || mcusPerRow <= 0) return strips;
  const long long mcus = static_cast<long long>(mcuRows) * mcusPerRow;
  const long long byWork = mcus / CodecMinStripMcus();
  const long long wanted = std::min<long long>({static_cast<long long>(threads) * kStripsPerThread, mcuRows, byWork});
  if (wanted < 2) return strips;
  const int count = static_cast<int>(wanted);
  strips.resize(static_cast<size_t>(count));
  const int base = mcuRows / count;
  const int extra = mcuRows % count;
  int row = 0;
  for (int i = 0; i < count; ++i) {
    strips[static_cast<size_t>(i)].begin = row;
    row += base + (i < extra ? 1 : 0);
    strips[static_cast<size_t>(i)].end = row;
  }
  return strips;
}

}  // namespace orvo
