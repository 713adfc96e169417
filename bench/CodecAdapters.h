// Each codec's work as lumatra-bench times it: our encoders and decoders as the save and load
// paths run them, libjpeg-turbo through its libjpeg interface (tools library) and TurboJPEG.
// Every function returns the bytes it produced, or -1 on failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "tools/Picture24.h"

namespace bench {

// The output area of a path. Warm: one block, written again every run. Fresh: a new block every
// run (Take, timed) freed after it (Release, untimed), as the program allocates a bitmap or an
// encoder output for every load and save; from the large-block allocator when the program's own
// paths use it, else from new[] as other programs do.
class COutputArea {
 public:
  // whole: the path writes all of it (a bitmap), else a part (a coded stream), as the program's
  // own blocks are made for either.
  COutputArea(std::size_t size, bool fresh, bool largeBlock, bool whole)
      : m_size(size), m_fresh(fresh), m_large(largeBlock), m_whole(whole) {}
  void Prepare();        // a warm area's one block
  std::uint8_t* Take();  // the block for this run
  void Release();        // after the run
  std::size_t size() const { return m_size; }

 private:
  void Allocate();
  std::size_t m_size;
  bool m_fresh;
  bool m_large;
  bool m_whole;
  std::unique_ptr<std::uint8_t, void (*)(std::uint8_t*)> m_block{nullptr, nullptr};
};

long long OwnJpegEncode(const tools::Picture24& picture, int quality, std::uint8_t* out, std::size_t capacity);
long long OwnJppEncode(const tools::Picture24& picture, int quality, std::uint8_t* out, std::size_t capacity);
long long OwnJpegDecode(const std::vector<std::uint8_t>& stream, std::uint8_t* rows, std::size_t capacity);
long long OwnJppDecode(const std::vector<std::uint8_t>& stream, std::uint8_t* rows, std::size_t capacity);

// 4:2:0, standard Huffman tables; fast: the fast integer DCT (and, decoding, plain upsampling).
long long LibjpegEncode(const tools::Picture24& picture, int quality, bool fast, std::uint8_t* out,
                        std::size_t capacity);
long long LibjpegDecode(const std::vector<std::uint8_t>& stream, bool fast, const tools::Picture24& shape,
                        std::uint8_t* rows);

// A TurboJPEG handle pair, made on first use in the process that uses it.
class CTurbo {
 public:
  CTurbo() = default;
  ~CTurbo();
  CTurbo(const CTurbo&) = delete;
  CTurbo& operator=(const CTurbo&) = delete;
  // fast: TJFLAG_FASTDCT (and, decoding, TJFLAG_FASTUPSAMPLE).
  long long Encode(const tools::Picture24& picture, int quality, bool fast, std::uint8_t* out, std::size_t capacity);
  long long Decode(const std::vector<std::uint8_t>& stream, bool fast, const tools::Picture24& shape,
                   std::uint8_t* rows);

 private:
  void* m_compressor = nullptr;
  void* m_decompressor = nullptr;
};

// Our streams of a picture, cut to their length; empty when the encoder fails.
std::vector<std::uint8_t> OwnJpegStream(const tools::Picture24& picture, int quality);
std::vector<std::uint8_t> OwnJppStream(const tools::Picture24& picture, int quality);
// The room every encoder gets: our JPEG encoder's worst case, which bounds the others too.
std::size_t EncodeCapacity(const tools::Picture24& picture);

}  // namespace bench
