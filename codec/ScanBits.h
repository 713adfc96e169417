// The bit string a JPEG decoder's reader yields from a scan (T.81 F.1.2.3, B.1.1.5): the bytes up
// to the first marker, each 0xFF 0x00 (with any fill bytes 0xFF before the 0x00) taken as one data
// byte 0xFF. The decoders read 0-bits after it. The threaded decoder walks and decodes this string
// as a JPP scan is read, byte for byte, so that any bit offset in it can be a starting point.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "codec/CodecScratch.h"

namespace orvo {

class CThreadPool;

struct ScanBitString {
  std::unique_ptr<CCodecScratch> storage;  // the bytes, and eight readable bytes after them
  const uint8_t* bytes() const { return storage->get(); }
  uint64_t length = 0;   // bytes of data
  bool stopped = false;  // the data ended at a marker (or a 0xFF without a following 0x00)
};

// Takes the stuffing out of the `length` bytes at `data` on up to `threads` threads of `pool`.
// False when memory is short.
bool UnstuffJpegScan(const uint8_t* data, size_t length, int threads, CThreadPool& pool, ScanBitString& out);

}  // namespace orvo
