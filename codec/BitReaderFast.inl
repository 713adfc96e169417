// The vector decoders' bit reader, compiled once per instruction set with the other stages
// (FastCodec.inl). The bits it yields are those of the scalar readers (CJpegDecoder::FillBitBuffer,
// CJppDecoder::FillBitBuffer): for JPEG the data with every 0xFF 0x00 taken as 0xFF, up to the first
// marker; for JPP every byte; after that 0-bits.

namespace {

class CFastBitReader {
 public:
  CFastBitReader(const FastReaderState& state, bool jpeg)
      : window_(state.bits > 0 ? state.accumulator << (64 - state.bits) : 0),
        bits_(state.bits),
        cursor_(state.cursor),
        end_(state.end),
        jpeg_(jpeg),
        stopped_(state.stopped),
        padBits_(state.padBits) {}

  void SaveTo(FastReaderState& state) const {
    state.accumulator = bits_ > 0 ? window_ >> (64 - bits_) : 0;
    state.bits = bits_;
    state.cursor = cursor_;
    state.end = end_;
    state.stopped = stopped_;
    state.padBits = padBits_;
  }

  // At least 32 bits in the reservoir: enough for one symbol of up to 17 bits and its extra bits.
  void Fill() { Fill(32); }
  // At least `need` (at most 32) bits in the reservoir.
  void Fill(int need) {
    if (__builtin_expect(bits_ >= need, 1)) return;
    if (!stopped_ && end_ - cursor_ >= 8) {
      uint64_t word;
      std::memcpy(&word, cursor_, 8);
      word = __builtin_bswap64(word);
      const uint64_t inverted = ~word;
      const bool hasFF = ((inverted - 0x0101010101010101ull) & ~inverted & 0x8080808080808080ull) != 0;
      if (!jpeg_ || !hasFF) {
        // The whole word goes in; the bits past the 4..7 bytes taken lie below the reservoir and
        // are the very bits the next fill puts there again.
        window_ |= word >> bits_;
        cursor_ += (63 - bits_) >> 3;
        bits_ |= 56;
        return;
      }
    }
    while (bits_ <= 56) {
      window_ |= static_cast<uint64_t>(NextByte()) << (56 - bits_);
      bits_ += 8;
    }
  }

  // The next n (1..32) bits.
  uint32_t Peek(int n) const { return static_cast<uint32_t>(window_ >> (64 - n)); }
  // Whether made-up bits have been taken: the data of the interval has run out.
  bool Lost() const { return padBits_ > static_cast<uint64_t>(bits_); }
  void Skip(int n) {
    window_ <<= n;
    bits_ -= n;
  }
  // The next n (0..32) bits, taken.
  uint32_t Take(int n) {
    const uint32_t value = static_cast<uint32_t>((window_ >> 32) >> (32 - n));
    Skip(n);
    return value;
  }

 private:
  uint32_t NextByte() {
    if (stopped_ || cursor_ == end_) return PadByte();
    const uint32_t byte = *cursor_++;
    if (!jpeg_ || byte != 0xFF) return byte;
    // T.81 B.1.1.2 and F.1.2.3: fill bytes 0xFF, then 0x00 for a data byte 0xFF or a marker.
    int next = -1;
    while (cursor_ != end_) {
      next = *cursor_++;
      if (next != 0xFF) break;
      next = -1;
    }
    if (next == 0x00) return 0xFF;
    stopped_ = true;
    return PadByte();
  }

  uint32_t PadByte() {
    padBits_ += 8;
    return 0;
  }

  // The unread bits_ bits from the highest down; a shift by the length of a code takes it, with
  // no count to subtract first. Below them 0s, or bits of the bytes after cursor_.
  uint64_t window_;
  int bits_;
  const uint8_t* cursor_;
  const uint8_t* end_;
  bool jpeg_;
  bool stopped_;  // at a marker: no more data
  uint64_t padBits_;
};

}  // namespace
