// A device context that records what was drawn and realised, for tests.
#pragma once

#include <string>
#include <vector>

#include "platform/DC.h"

// The calls list keeps the order across the three kinds of call, while the other lists keep the
// arguments of one kind each. The first "stretch" in calls therefore belongs to stretches[0].
class CRecordingDC : public CDC {
 public:
  struct StretchCall {
    int xDest, yDest, destWidth, destHeight, xSrc, ySrc, srcWidth, srcHeight;
    // Only the pointers are kept, so bits and info can be read later only while the drawing code's
    // buffers still exist.
    const void* bits;
    const BITMAPINFO* info;
    UINT usage;
    DWORD rop;
  };
  // Every call in order: "stretch", "select", "realize".
  std::vector<std::string> calls;
  std::vector<StretchCall> stretches;
  std::vector<HPALETTE> realized;
  std::vector<std::pair<CPalette*, BOOL>> selections;

  int DoStretchDIBits(int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc, int srcWidth,
                      int srcHeight, const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop) override {
    calls.emplace_back("stretch");
    stretches.push_back({xDest, yDest, destWidth, destHeight, xSrc, ySrc, srcWidth, srcHeight, bits, info, usage, rop});
    // Reports every source line as copied, so the caller sees a successful draw.
    return srcHeight;
  }
  UINT DoRealizePalette(HPALETTE palette) override {
    calls.emplace_back("realize");
    realized.push_back(palette);
    return palette ? static_cast<UINT>(palette->entries.size()) : 0;
  }

 protected:
  void OnSelectPalette(CPalette* palette, BOOL forceBackground) override {
    calls.emplace_back("select");
    selections.emplace_back(palette, forceBackground);
  }
};
