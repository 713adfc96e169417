// Helpers of the decoder tests: a bit writer and a segment builder for hand-made streams, our two
// decoders run end to end with their message boxes recorded, and comparison with the IJG
// library's decode (codectest has the library as encoder and decoder).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "codec/JpegDecoder.h"
#include "codec/JppDecoder.h"
#include "codec/Tables.h"
#include "support/CodecTestImages.h"

namespace dectest {

// The codec's own names, in the words of its tests.
using namespace orvo;

using Bytes = std::vector<uint8_t>;

// Writes codes most significant bit first; in JPEG mode every 0xFF byte is followed by 0x00.
class BitSink {
 public:
  explicit BitSink(bool stuff) : m_stuff(stuff) {}
  void Put(uint32_t value, int length);
  // The Huffman code of `symbol` in one of the standard tables.
  void PutSymbol(const HuffSpec& spec, int symbol);
  // Pads the last byte with 1-bits (JPEG) or 0-bits (JPP).
  void Flush();
  // Pads with 1-bits and appends marker 0xFF `code` (a restart marker between intervals).
  void Marker(int code);
  Bytes bytes;

 private:
  void Emit(uint8_t byte);
  bool m_stuff;
  uint32_t m_buffer = 0;
  int m_count = 0;
};

// The Annex C code of a symbol (length 0 when it has none).
struct Code {
  uint32_t code;
  int length;
};
Code CodeOf(const HuffSpec& spec, int symbol);

// Marker segments, each returned whole (0xFF, code, and for all but SOI the length and body).
Bytes Soi();
Bytes Segment(int code, const Bytes& body);
Bytes Dqt(int pqTq, const uint8_t (&natural)[64]);      // values given in natural order
Bytes DqtBody(int pqTq, const uint8_t (&natural)[64]);  // one table, for multi-table segments
Bytes DhtBody(int tcTh, const HuffSpec& spec);
Bytes Dht(int tcTh, const HuffSpec& spec);
struct SofComponent {
  int id, sampling, quantTable;
};
Bytes Sof(int code, int precision, int height, int width, const std::vector<SofComponent>& components);
struct SosComponent {
  int id, tables;
};
Bytes Sos(const std::vector<SosComponent>& components, int ss = 0, int se = 63, int ahAl = 0);
Bytes Dri(int interval);
Bytes Concat(const std::vector<Bytes>& parts);

// The quantization values of a quality, natural order, as the encoders scale them.
void QuantValues(int quality, uint8_t (&lum)[64], uint8_t (&chrom)[64]);

// A complete header as our JPEG encoder lays it out: SOI, APP0, DQT 0 and 1 for the quality, SOF0
// (Y sampled `ySampling`, Cb and Cr 1 x 1), the four standard DHT segments, optionally DRI, SOS.
Bytes StandardHeader(int width, int height, int quality = 50, int ySampling = 0x22, int restartInterval = -1);

// Our JPEG decoder run on a whole file, with the boxes it showed.
struct OwnResult {
  bool headerOk = false;
  bool decodeOk = false;
  bool inputCut = false;  // InputCut() after Decode
  int width = 0, height = 0, headerLength = 0;
  std::vector<std::string> boxes;
  codectest::Bitmap24 bitmap;  // decoded rows when the header was accepted
};
OwnResult DecodeJpegOwn(const Bytes& file);
OwnResult DecodeJppOwn(const Bytes& file);

// Largest difference of one channel between a bitmap and an RGB decode of the same size (-1 when
// the sizes differ).
int MaxChannelDifference(const codectest::Bitmap24& bitmap, const codectest::DecodedRgb& decoded);

std::string Hex(const Bytes& bytes);

// A deterministic test picture with smooth areas, edges and fine texture, so that blocks carry
// DC and AC terms of every size.
codectest::Bitmap24 TestPicture(int width, int height, unsigned seed = 1);

// A decoder with its inner state open to the tests: what both decoders have.
template <class Decoder>
class ProbeOf : public Decoder {
 public:
  using Decoder::acChromTable;
  using Decoder::acLumTable;
  using Decoder::bitCount;
  using Decoder::bytesLeft;
  using Decoder::cbToB;
  using Decoder::cbToG;
  using Decoder::chromDequant;
  using Decoder::crToG;
  using Decoder::crToR;
  using Decoder::dcChromTable;
  using Decoder::dcLumTable;
  using Decoder::dcPred;
  using Decoder::FillBitBuffer;
  using Decoder::GetBits;
  using Decoder::inCursor;
  using Decoder::lumDequant;
  using Decoder::ReceiveExtend;

  // ReadHeader on a copy of `file` (the boxes go to the caller's host) and the reader set to its
  // scan data.
  bool Start(const Bytes& file) {
    held = file;
    int w = 0, h = 0;
    if (!this->ReadHeader(held.data(), static_cast<int32_t>(held.size()), &w, &h, &headerLength)) return false;
    inCursor = held.data() + headerLength;
    return true;
  }
  Bytes held;
  int headerLength = 0;
};

class JpegProbe : public ProbeOf<CJpegDecoder> {
 public:
  using CDecoderCore::bitBuffer;
  using CDecoderCore::blocksPerMcu;
  using CDecoderCore::mcuSize;
  using CDecoderCore::rangeLimit;
  using CJpegDecoder::components;
  using CJpegDecoder::nextRestartNumber;
  using CJpegDecoder::pendingMarker;
  using CJpegDecoder::restartInterval;
  using CJpegDecoder::restartsToGo;
};

class JppProbe : public ProbeOf<CJppDecoder> {
 public:
  using CJppDecoder::quality;
  using CJppDecoder::scale;

  int rangeLimitAt(int position) const { return rangeLimit[position]; }
  const uint8_t* rangeLimitData() const { return rangeLimit; }
  // 16: the 16 x 16 MCU of six blocks; 8: the 8 x 8 MCU of three.
  void SetLayout(int size) {
    mcuSize = static_cast<uint16_t>(size);
    blocksPerMcu = size == 16 ? 6 : 3;
  }
};

// A JPP stream with the same pictures as a JPEG file of the fixed 4:2:0 layout with standard
// Huffman tables and no restart interval: its coded data unstuffed, the quality given. The JPP
// stream holds the rows bottom-up, so it decodes to the JPEG's picture upside down.
Bytes JppFromJpeg(const Bytes& jpeg, int quality);

}  // namespace dectest
