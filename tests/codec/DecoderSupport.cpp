/*
 * Builds JPEG and JPP byte streams by hand and runs both decoders over them, so that tests can
 * compare pixels, flags and message boxes. Entropy-coded bits pass through a bit writer that
 * stuffs on request, while headers are joined from whole marker segments. A decode uses one
 * decoder object for header and pixels and gathers everything into a single result. The rest turns
 * a JPEG into a JPP stream, makes repeatable pictures and measures the largest channel error.
 */
#include "DecoderSupport.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace orvo;

namespace dectest {

void BitSink::Emit(uint8_t byte) {
  bytes.push_back(byte);
  if (m_stuff && byte == 0xFF) bytes.push_back(0x00);
}

// Takes the low `length` bits of `value`, highest first, and ignores bits above them; length 0
// writes nothing. Up to seven bits stay pending between calls, so Flush must run before `bytes` is
// complete.
void BitSink::Put(uint32_t value, int length) {
  for (int i = length - 1; i >= 0; --i) {
    m_buffer = (m_buffer << 1) | ((value >> i) & 1);
    if (++m_count == 8) {
      Emit(static_cast<uint8_t>(m_buffer));
      m_buffer = 0;
      m_count = 0;
    }
  }
}

void BitSink::PutSymbol(const HuffSpec& spec, int symbol) {
  const Code code = CodeOf(spec, symbol);
  if (code.length == 0) std::abort();  // a test asked for a symbol the table cannot code
  Put(code.code, code.length);
}

// Adds one pad bit at a time until Put completes the byte and resets m_count, so an aligned stream
// gains nothing. Pending bits 101 become 10111111 = 0xBF with stuffing on and 10100000 = 0xA0 with
// it off.
void BitSink::Flush() {
  while (m_count != 0) Put(m_stuff ? 1 : 0, 1);
}

void BitSink::Marker(int code) {
  Flush();
  // Goes straight to `bytes`: Emit would stuff a zero after 0xFF and the marker would read as
  // data.
  bytes.push_back(0xFF);
  bytes.push_back(static_cast<uint8_t>(code));
}

Code CodeOf(const HuffSpec& spec, int symbol) {
  HuffEncodeTable table;
  BuildHuffmanTable(spec, table);
  return {table.code[symbol], table.length[symbol]};
}

Bytes Soi() { return {0xFF, 0xD8}; }

Bytes Segment(int code, const Bytes& body) {
  // The length field is big-endian and counts its own two bytes but not the marker: a 65-byte
  // table body gives 67, written 00 43. Bodies above 65533 bytes do not fit.
  Bytes out = {0xFF, static_cast<uint8_t>(code), static_cast<uint8_t>((body.size() + 2) >> 8),
               static_cast<uint8_t>(body.size() + 2)};
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

Bytes DqtBody(int pqTq, const uint8_t (&natural)[64]) {
  Bytes body = {static_cast<uint8_t>(pqTq)};
  // Position k of the segment is the k-th coefficient in zigzag order, so the natural-order input
  // is looked up through the table.
  for (int k = 0; k < 64; ++k) body.push_back(natural[ZigzagToNatural[k]]);
  return body;
}

Bytes Dqt(int pqTq, const uint8_t (&natural)[64]) { return Segment(0xDB, DqtBody(pqTq, natural)); }

Bytes DhtBody(int tcTh, const HuffSpec& spec) {
  Bytes body = {static_cast<uint8_t>(tcTh)};
  int count = 0;
  // Starts at 1 because no code has length 0; the sum of the counts tells how many entries of
  // huffVal belong to the table.
  for (int length = 1; length <= 16; ++length) {
    body.push_back(spec.bits[length]);
    count += spec.bits[length];
  }
  body.insert(body.end(), spec.huffVal, spec.huffVal + count);
  return body;
}

Bytes Dht(int tcTh, const HuffSpec& spec) { return Segment(0xC4, DhtBody(tcTh, spec)); }

Bytes Sof(int code, int precision, int height, int width, const std::vector<SofComponent>& components) {
  // Height comes before width, both high byte first, unlike the JPP header. Nothing is checked
  // here, so tests can also build frames a decoder must refuse.
  Bytes body = {static_cast<uint8_t>(precision), static_cast<uint8_t>(height >> 8),
                static_cast<uint8_t>(height),    static_cast<uint8_t>(width >> 8),
                static_cast<uint8_t>(width),     static_cast<uint8_t>(components.size())};
  for (const SofComponent& c : components) {
    body.push_back(static_cast<uint8_t>(c.id));
    body.push_back(static_cast<uint8_t>(c.sampling));
    body.push_back(static_cast<uint8_t>(c.quantTable));
  }
  return Segment(code, body);
}

Bytes Sos(const std::vector<SosComponent>& components, int ss, int se, int ahAl) {
  Bytes body = {static_cast<uint8_t>(components.size())};
  for (const SosComponent& c : components) {
    body.push_back(static_cast<uint8_t>(c.id));
    body.push_back(static_cast<uint8_t>(c.tables));
  }
  body.push_back(static_cast<uint8_t>(ss));
  body.push_back(static_cast<uint8_t>(se));
  body.push_back(static_cast<uint8_t>(ahAl));
  return Segment(0xDA, body);
}

Bytes Dri(int interval) { return Segment(0xDD, {static_cast<uint8_t>(interval >> 8), static_cast<uint8_t>(interval)}); }

Bytes Concat(const std::vector<Bytes>& parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

void QuantValues(int quality, uint8_t (&lum)[64], uint8_t (&chrom)[64]) {
  const uint16_t scale = ScaleFactorFromQuality(static_cast<uint16_t>(quality));
  for (int i = 0; i < 64; ++i) {
    lum[i] = static_cast<uint8_t>(ScaledQuantValue(LumQuantBase[i], scale));
    chrom[i] = static_cast<uint8_t>(ScaledQuantValue(ChromQuantBase[i], scale));
  }
}

Bytes StandardHeader(int width, int height, int quality, int ySampling, int restartInterval) {
  uint8_t lum[64], chrom[64];
  QuantValues(quality, lum, chrom);
  const Bytes app0 = Segment(0xE0, {'J', 'F', 'I', 'F', 0, 1, 1, 1, 0x01, 0x2C, 0x01, 0x2C, 0, 0});
  std::vector<Bytes> parts = {Soi(),
                              app0,
                              Dqt(0x00, lum),
                              Dqt(0x01, chrom),
                              Sof(0xC0, 8, height, width, {{1, ySampling, 0}, {2, 0x11, 1}, {3, 0x11, 1}}),
                              Dht(0x00, DcLumSpec),
                              Dht(0x10, AcLumSpec),
                              Dht(0x01, DcChromSpec),
                              Dht(0x11, AcChromSpec)};
  // An interval of 0 still writes a DRI segment; only a negative one leaves it out. Without DRI
  // the header is 623 bytes long.
  if (restartInterval >= 0) parts.push_back(Dri(restartInterval));
  parts.push_back(Sos({{1, 0x00}, {2, 0x11}, {3, 0x11}}));
  return Concat(parts);
}

namespace {

template <class Decoder>
OwnResult RunOwn(const Bytes& file) {
  OwnResult result;
  Decoder decoder;
  result.headerOk = decoder.ReadHeader(file.data(), static_cast<int32_t>(file.size()), &result.width, &result.height,
                                       &result.headerLength);
  if (result.headerOk) {
    result.bitmap = codectest::Bitmap24(result.width, result.height);
    // Decode is given no sizes, so it has to run on the same object that read the header, and the
    // bitmap must already have its final dimensions.
    result.decodeOk = decoder.Decode(file.data() + result.headerLength, result.bitmap.rows.data());
    result.inputCut = decoder.InputCut();
  }
  // Collected after a refused header too, so tests can check which boxes a refusal raised.
  result.boxes = decoder.Report().Texts();
  return result;
}

}  // namespace

OwnResult DecodeJpegOwn(const Bytes& file) { return RunOwn<CJpegDecoder>(file); }
OwnResult DecodeJppOwn(const Bytes& file) { return RunOwn<CJppDecoder>(file); }

int MaxChannelDifference(const codectest::Bitmap24& bitmap, const codectest::DecodedRgb& decoded) {
  if (bitmap.width != decoded.width || bitmap.height != decoded.height || decoded.components != 3) return -1;
  int worst = 0;
  for (int y = 0; y < bitmap.height; ++y) {
    for (int x = 0; x < bitmap.width; ++x) {
      const uint8_t* own = bitmap.At(x, y);
      const uint8_t* their = &decoded.rgb[(static_cast<size_t>(y) * bitmap.width + x) * 3];
      // The bitmap stores blue first and the reference red first, hence 2 - c.
      for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(own[2 - c] - their[c]));
    }
  }
  return worst;
}

// Returns an empty stream when our JPEG decoder refuses the header. The quality is not derived
// from the JPEG's tables, so the caller must pass one that matches them.
Bytes JppFromJpeg(const Bytes& jpeg, int quality) {
  CJpegDecoder decoder;
  int w = 0, h = 0, headerLength = 0;
  if (!decoder.ReadHeader(jpeg.data(), static_cast<int32_t>(jpeg.size()), &w, &h, &headerLength)) return {};
  // Three 16-bit fields, low byte first: 45 x 31 at quality 75 gives 2D 00 1F 00 4B 00.
  Bytes out = {static_cast<uint8_t>(w),      static_cast<uint8_t>(w >> 8),  static_cast<uint8_t>(h),
               static_cast<uint8_t>(h >> 8), static_cast<uint8_t>(quality), static_cast<uint8_t>(quality >> 8)};
  for (size_t i = static_cast<size_t>(headerLength); i < jpeg.size(); ++i) {
    if (jpeg[i] != 0xFF) {
      out.push_back(jpeg[i]);
    } else if (i + 1 < jpeg.size() && jpeg[i + 1] == 0x00) {
      out.push_back(0xFF);
      ++i;
    } else {
      // A restart marker would end the copy here as well, which is why the source must have no
      // restart interval.
      break;  // EOI
    }
  }
  return out;
}

codectest::Bitmap24 TestPicture(int width, int height, unsigned seed) {
  codectest::Bitmap24 picture(width, height);
  // Unsigned arithmetic wraps modulo 2^32, so a seed gives the same picture on every platform.
  uint32_t state = seed * 2654435761u + 1;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      state = state * 1664525u + 1013904223u;
      const int noise = static_cast<int>(state >> 27);  // 0..31
      // The divisor falls back to 1 for a single column, avoiding a division by zero; b does the
      // same for a single row.
      const int r = (x * 255) / (width > 1 ? width - 1 : 1);
      const int g = ((x / 5 + y / 3) % 2) ? 200 : 40;  // sharp edges
      const int b = (y * 255) / (height > 1 ? height - 1 : 1);
      // Red can reach 255 + 31 and blue can fall to -31, so both are clamped before the cast.
      // Green peaks at 200 + 15 and needs no clamp.
      picture.Set(x, y, static_cast<uint8_t>(std::min(255, r + noise)), static_cast<uint8_t>(g + noise / 2),
                  static_cast<uint8_t>(std::max(0, b - noise)));
    }
  }
  return picture;
}

std::string Hex(const Bytes& bytes) {
  std::string text;
  // Exactly two digits, a space and the terminator.
  char cell[4];
  for (uint8_t b : bytes) {
    std::snprintf(cell, sizeof cell, "%02X ", b);
    text += cell;
  }
  // Drops the last separator; pop_back on an empty string would be undefined.
  if (!text.empty()) text.pop_back();
  return text;
}

}  // namespace dectest
