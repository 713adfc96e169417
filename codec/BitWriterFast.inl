// The vector encoders' bit output (the reference: BitWriter.h). The pending bits stand
// left-aligned in a 64-bit accumulator. After every append the whole bytes are stored at once,
// eight bytes written and as many kept as are complete, so no branch depends on the data. JPEG's
// stuffed 0x00 after a byte 0xFF (T.81 F.1.2.3) is put in afterwards, once per MCU: a scan of the
// MCU's bytes finds the rare 0xFF and moves the bytes after it along. Near the end of the output
// area every byte is checked and stuffed at once.

namespace {

class CFastBitWriter {
 public:
  // Starts with the pending bits of a CBitWriter: bitCount (0..7) bits left-aligned below bit 24.
  CFastBitWriter(uint8_t* begin, uint8_t* end, bool stuffing, uint32_t bitBuffer, int bitCount)
      : accumulator_(
            bitCount == 0 ? 0 : uint64_t{(bitBuffer >> (24 - bitCount)) & ((1u << bitCount) - 1)} << (64 - bitCount)),
        count_(bitCount),
        cursor_(begin),
        end_(end),
        stuffing_(stuffing) {}

  // Whether everything one MCU can produce, with stuffing and the eight-byte stores, fits: when
  // not, bytes are checked one at a time.
  void CheckRoom(ptrdiff_t worstCase) { careful_ = end_ - cursor_ < worstCase; }

  // Appends the low n bits of value (the bits above them are 0), n <= 56 - 7.
  void Put(uint64_t value, int n) {
    count_ += n;
    accumulator_ |= value << (64 - count_);
    const int bytes = count_ >> 3;
    if (careful_) {
      SlowBytes(bytes);
    } else {
      const uint64_t bigEndian = __builtin_bswap64(accumulator_);
      std::memcpy(cursor_, &bigEndian, 8);
      cursor_ += bytes;
    }
    // bytes <= 6, so the shift stays below 64.
    accumulator_ <<= 8 * bytes;
    count_ &= 7;
  }

  // After the bytes from start on were stored without stuffing (not in careful mode): puts a 0x00
  // after every 0xFF among them.
  void StuffSince(uint8_t* start) {
    if (!stuffing_ || careful_) return;
    // The room of a whole MCU lies behind the cursor, so reading a partial last chunk is safe;
    // its bits past the cursor are dropped.
    int found = 0;
    const __m128i ones = _mm_set1_epi8(-1);
    for (uint8_t* p = start; p < cursor_; p += 16) {
      uint32_t hits = static_cast<uint32_t>(
          _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), ones)));
      if (cursor_ - p < 16) hits &= (1u << (cursor_ - p)) - 1;
      found += __builtin_popcount(hits);
    }
    if (found == 0) return;
    uint8_t* to = cursor_ + found;
    for (uint8_t* from = cursor_; from > start;) {
      const uint8_t byte = *--from;
      if (byte == 0xFF) *--to = 0x00;
      *--to = byte;
    }
    cursor_ += found;
  }

  // The pending bits as CBitWriter holds them: left-aligned below bit 24.
  uint32_t PendingBits() const { return static_cast<uint32_t>(accumulator_ >> 40); }
  int PendingCount() const { return count_; }

  bool overflow() const { return overflow_; }
  uint8_t* cursor() const { return cursor_; }

 private:
  void SlowBytes(int bytes) {
    for (int i = 0; i < bytes; ++i) {
      const uint8_t byte = static_cast<uint8_t>(accumulator_ >> (56 - 8 * i));
      RawByte(byte);
      if (stuffing_ && byte == 0xFF) RawByte(0x00);
    }
  }

  void RawByte(uint8_t byte) {
    if (cursor_ == end_) {
      overflow_ = true;
      return;
    }
    *cursor_++ = byte;
  }

  uint64_t accumulator_;
  int count_;  // pending bits, 0..7 between appends
  uint8_t* cursor_;
  uint8_t* end_;
  bool stuffing_;
  bool careful_ = false;
  bool overflow_ = false;
};

}  // namespace
