// How a decoder tells its caller which rows of the bitmap are final while the rest still decodes,
// so that the caller can pass them on (write them to a file) meanwhile.
#pragma once

namespace orvo {

struct DecodedRowsHook {
  // Memory rows [firstRow, endRow) of the bitmap hold their final pixels. Each row is told once,
  // in no set order, and from several threads at once when the decode is threaded; every row has
  // been told when Decode returns. Null: nothing is told.
  void (*rowsFinal)(void* context, int firstRow, int endRow) = nullptr;
  void* context = nullptr;

  bool Set() const { return rowsFinal != nullptr; }
  // MCU rows [firstMcuRow, endMcuRow) of a scan of mcuSize-pixel MCU rows over `height` rows, in
  // the bitmap's row order (topDown: stream row y is memory row y, else height - 1 - y).
  void TellMcuRows(int firstMcuRow, int endMcuRow, int mcuSize, int height, bool topDown) const {
    if (!rowsFinal) return;
    int first = firstMcuRow * mcuSize;
    int end = endMcuRow * mcuSize < height ? endMcuRow * mcuSize : height;
    if (first >= end) return;
    if (!topDown) {
      const int flipped = height - end;
      end = height - first;
      first = flipped;
    }
    rowsFinal(context, first, end);
  }
};

}  // namespace orvo
