#include "codec/JpegDecoder.h"

#include <cstring>

#include "codec/Markers.h"

// ---------------------------------------------------------------------------------------------
// Header

namespace orvo {

bool CJpegDecoder::ReadHeader(const uint8_t* data, int32_t length, int* widthOut, int* heightOut, int* headerLength) {
  if (data == nullptr || length < 0) length = 0;
  width = 0;
  height = 0;
  restartInterval = 0;
  restartsToGo = 0;
  pendingMarker = 0;
  precision = 0;
  componentCount = 0;
  scanComponentCount = 0;
  lumQuantDefined = chromQuantDefined = false;
  dcLumDefined = acLumDefined = dcChromDefined = acChromDefined = false;
  report.Clear();

  bytesLeft = length;
  if (!ParseMarkers(data, widthOut, heightOut, headerLength)) {
    report.Refuse(CodecStatus::headerUnreadable);
    return false;
  }
  if (width == 0 || height == 0) {  // no frame header before the scan, or a DNL frame
    report.Refuse(CodecStatus::noPicture);
    return false;
  }
  // A stream of another layout would decode to a plainly wrong picture: refuse it instead.
  if (!MatchesFixedLayout()) {
    report.Refuse(CodecStatus::layoutUnsupported);
    return false;
  }
  bytesLeft = length - *headerLength;
  InitTables();
  return true;
}

bool CJpegDecoder::ParseMarkers(const uint8_t* data, int* widthOut, int* heightOut, int* headerLength) {
  inCursor = data;
  // T.81 B.2.1: the image begins with SOI; without it the bytes are not a JPEG file, whatever
  // segments follow.
  if (NextMarker() != marker::kSoi) return false;
  for (;;) {
    const int marker = NextMarker();
    if (marker < marker::kSof0 || marker > marker::kCom) return false;
    bool ok;
    if (marker == marker::kSof0 || marker == marker::kSof1) {
      ok = ReadSof();
    } else if (marker == marker::kSof2) {
      report.Refuse(CodecStatus::progressiveHuffman);
      return false;
    } else if (marker == marker::kDht) {
      ok = ReadDht();
    } else if (marker == marker::kSof9) {
      report.Refuse(CodecStatus::sequentialArithmetic);
      return false;
    } else if (marker == marker::kSof10) {
      report.Refuse(CodecStatus::progressiveArithmetic);
      return false;
    } else if (marker == marker::kSoi) {
      ok = true;
    } else if (marker == marker::kSos) {
      if (!ReadSos()) return false;
      *widthOut = width;
      *heightOut = height;
      *headerLength = static_cast<int>(inCursor - data);
      return true;
    } else if (marker == marker::kDqt) {
      ok = ReadDqt();
    } else if (marker == marker::kDri) {
      ok = ReadDri();
    } else if (marker::IsApp(marker) || marker == marker::kCom) {
      ok = SkipSegment();
    } else {
      // SOF3 and the other coding processes, RSTn, EOI, DNL, DHP, EXP, JPGn: nothing to decode.
      return false;
    }
    if (!ok) return false;
    pendingMarker = 0;
  }
}

uint8_t CJpegDecoder::TakeByte() {
  --bytesLeft;
  return *inCursor++;
}

uint16_t CJpegDecoder::TakeWord() {
  const int high = TakeByte();
  return static_cast<uint16_t>((high << 8) | TakeByte());
}

int CJpegDecoder::NextMarker() {
  if (bytesLeft <= 0) return -1;
  if (inCursor[0] != marker::kPrefix || bytesLeft < 2) {
    TakeByte();
    return -1;
  }
  TakeByte();
  return TakeByte();
}

bool CJpegDecoder::SkipSegment() {
  if (!Have(2)) return false;
  const int32_t segmentLength = (inCursor[0] << 8) | inCursor[1];
  if (!Have(segmentLength)) return false;
  inCursor += segmentLength;
  bytesLeft -= segmentLength;
  return true;
}

bool CJpegDecoder::ReadSof() {
  // T.81 B.2.2: Lf, P, Y, X, Nf, then Ci, Hi/Vi, Tqi per component.
  if (!Have(8)) return false;
  TakeWord();
  precision = TakeByte();
  height = TakeWord();
  width = TakeWord();
  componentCount = TakeByte();
  if (componentCount > 3) return false;  // more components than the decoder holds
  for (int i = 0; i < componentCount; ++i) {
    if (!Have(3)) return false;
    FrameComponent& component = components[i];
    component.index = i;
    component.id = TakeByte();
    const int sampling = TakeByte();
    component.hSamp = sampling >> 4;
    component.vSamp = sampling & 0x0F;
    if (i == 0 && sampling != 0x22) report.Note(CodecStatus::lumaSampling, sampling);
    component.quantTable = TakeByte();
  }
  if (components[0].hSamp == 1 && components[0].vSamp == 1) {
    mcuSize = 8;
    blocksPerMcu = 3;
  } else {
    mcuSize = 16;
    blocksPerMcu = 6;
  }
  return true;
}

bool CJpegDecoder::ReadDqt() {
  // T.81 B.2.4.1: Lq, then per table Pq/Tq and 64 values in zig-zag order.
  if (!Have(2)) return false;
  int32_t remaining = TakeWord() - 2;
  while (remaining > 0) {
    if (!Have(65)) return false;
    const int pqTq = TakeByte();
    if ((pqTq >> 4) != 0) return false;  // 16-bit values (Pq = 1) do not fit the baseline tables
    const bool luma = (pqTq & 0x0F) == 0;
    uint16_t* target = luma ? lumDequant : chromDequant;
    (luma ? lumQuantDefined : chromQuantDefined) = true;
    for (int k = 0; k < 64; ++k) target[ZigzagToNatural[k]] = TakeByte();
    remaining -= 65;
  }
  return true;
}

bool CJpegDecoder::ReadDht() {
  // T.81 B.2.4.2: Lh, then per table Tc/Th, BITS 1..16 and HUFFVAL.
  if (!Have(2)) return false;
  int32_t remaining = TakeWord() - 2;
  while (remaining > 0) {
    if (!Have(17)) return false;
    const int tcTh = TakeByte();
    HuffDecodeTable* table;
    if (tcTh == 0x00) {
      table = &dcLumTable;
      dcLumDefined = true;
    } else if (tcTh == 0x10) {
      table = &acLumTable;
      acLumDefined = true;
    } else if (tcTh == 0x01) {
      table = &dcChromTable;
      dcChromDefined = true;
    } else if (tcTh == 0x11) {
      table = &acChromTable;
      acChromDefined = true;
    } else {
      return false;  // a table this decoder has no place for
    }
    table->bits[0] = 0;
    int32_t count = 0;
    for (int length = 1; length <= 16; ++length) {
      table->bits[length] = TakeByte();
      count += table->bits[length];
    }
    // More than 256 symbols, or more codes of some length than the code space holds.
    if (!IsDecodableHuffSpec(table->bits)) return false;
    if (!Have(count)) return false;
    for (int i = 0; i < count; ++i) {
      table->huffVal[i] = TakeByte();
      // A DC symbol is a magnitude category; baseline differences need at most 11 bits, and
      // EXTEND by table goes up to 15.
      if ((tcTh >> 4) == 0 && table->huffVal[i] > 15) return false;
    }
    remaining -= 17 + count;
  }
  return true;
}

bool CJpegDecoder::ReadDri() {
  // T.81 B.2.4.4: Lr, Ri.
  if (!Have(4)) return false;
  TakeWord();
  restartInterval = TakeWord();
  restartsToGo = restartInterval;
  report.Note(CodecStatus::restartInterval, restartInterval);
  return true;
}

bool CJpegDecoder::ReadSos() {
  // T.81 B.2.3: Ls, Ns, Csj and Tdj/Taj per component, Ss, Se, Ah/Al.
  if (!Have(3)) return false;
  TakeWord();
  scanComponentCount = TakeByte();
  if (!Have(2 * scanComponentCount + 3)) return false;
  for (int j = 0; j < scanComponentCount; ++j) {
    const int selector = TakeByte();
    const int tables = TakeByte();
    if (j < 3) {
      scanSelector[j] = selector;
      scanTables[j] = tables;
    }
  }
  nextRestartNumber = 0;
  spectralStart = TakeByte();
  spectralEnd = TakeByte();
  approximation = TakeByte();
  return true;
}

bool CJpegDecoder::MatchesFixedLayout() const {
  if (precision != 8 || componentCount != 3) return false;
  const FrameComponent& y = components[0];
  if (!((y.hSamp == 1 && y.vSamp == 1) || (y.hSamp == 2 && y.vSamp == 2))) return false;
  for (int i = 1; i < 3; ++i) {
    if (components[i].hSamp != 1 || components[i].vSamp != 1) return false;
  }
  // Y: quantization table 0 and Huffman tables 0/0; Cb and Cr: table 1 and Huffman tables 1/1.
  static constexpr int32_t kQuantTable[3] = {0, 1, 1};
  static constexpr int32_t kHuffmanTables[3] = {0x00, 0x11, 0x11};
  for (int i = 0; i < 3; ++i) {
    if (components[i].quantTable != kQuantTable[i]) return false;
  }
  // One interleaved scan of the three components in frame order, all 64 coefficients at once.
  if (scanComponentCount != 3) return false;
  for (int j = 0; j < 3; ++j) {
    if (scanSelector[j] != components[j].id || scanTables[j] != kHuffmanTables[j]) return false;
  }
  if (spectralStart != 0 || spectralEnd != 63 || approximation != 0) return false;
  return lumQuantDefined && chromQuantDefined && dcLumDefined && acLumDefined && dcChromDefined && acChromDefined;
}

void CJpegDecoder::InitTables() {
  dcPred[0] = dcPred[1] = dcPred[2] = 0;
  bitCount = 0;
  bitBuffer = 0;
  BuildRangeLimitTable();
  BuildYccTables();
  BuildDequantTable(lumDequant);
  BuildDequantTable(chromDequant);
  BuildHuffmanDecodeTable(dcLumTable);
  BuildHuffmanDecodeTable(acLumTable);
  BuildHuffmanDecodeTable(dcChromTable);
  BuildHuffmanDecodeTable(acChromTable);
}

// ---------------------------------------------------------------------------------------------
// Entropy-coded data

void CJpegDecoder::FillBitBuffer() {
  // The reader stops at the first marker and leaves it pending; from there, and after the end of
  // the data, it supplies 0-bits. Those count towards InputCut unless a restart marker of a stream
  // with restart intervals ended the data: that costs an interval, which resynchronisation gives
  // up, not the end of the picture.
  while (bitCount < 25) {
    int byte = pendingMarker == 0 ? NextDataByte() : -1;
    if (byte < 0) {
      byte = 0;
      madeUpBits += 8;
      if (restartInterval == 0 || !marker::IsRst(pendingMarker)) padBits += 8;
    }
    bitBuffer = (bitBuffer << 8) | static_cast<uint32_t>(byte);
    bitCount += 8;
  }
}

int CJpegDecoder::NextDataByte() {
  // T.81 F.1.2.3 and B.1.1.5: 0xFF 0x00 is a data byte 0xFF; 0xFF then another code is a marker,
  // possibly after fill bytes 0xFF.
  if (bytesLeft <= 0) return -1;
  const int byte = TakeByte();
  if (byte != marker::kPrefix) return byte;
  int next = -1;
  while (bytesLeft > 0) {
    next = TakeByte();
    if (next != marker::kPrefix) break;
    next = -1;
  }
  if (next == 0x00) return marker::kPrefix;
  if (next > 0) pendingMarker = next;
  return -1;
}

bool CJpegDecoder::ProcessRestart() {
  // T.81 E.2.4: an RSTn with n counting 0..7 ends every interval but the last. A wrong one is
  // placed by its number, as the IJG library does: one or two ahead, intervals were lost and it
  // begins a later one, so it stays pending (the intervals before it decode from no data) until
  // its own boundary; one or two behind, it ends an interval already passed and the search goes
  // on to the next marker; further off, it is taken for the expected one.
  bool consumed = false;
  for (;;) {
    // The marker that ends the data the interval used; the rest of a damaged interval is skipped.
    while (pendingMarker == 0 && NextDataByte() >= 0) {
    }
    if (pendingMarker == 0) break;  // the data ended: the rest of the picture decodes from none
    if (pendingMarker < marker::kSof0) {
      pendingMarker = 0;  // TEM or a reserved code, no marker of a scan: passed over
      continue;
    }
    if (!marker::IsRst(pendingMarker)) break;  // EOI or a segment: the scan's data ended here
    const int ahead = (pendingMarker - marker::kRst0 - nextRestartNumber) & 7;
    if (ahead == 1 || ahead == 2) break;
    pendingMarker = 0;
    if (ahead == 0 || (ahead > 2 && ahead < 6)) {
      consumed = true;
      break;
    }
  }
  nextRestartNumber = (nextRestartNumber + 1) & 7;
  return consumed;
}

bool CJpegDecoder::DecodeMcu(uint8_t* pixels) {
  if (restartInterval != 0 && restartsToGo == 0) {
    const bool lost = IntervalLost();
    CheckInputCut();
    bitCount = 0;  // the 1-bits that padded the finished interval to a byte
    madeUpBits = 0;
    // A consumed marker starts the next interval on its own data; with none consumed, an interval
    // that had run out of data leaves the next one empty too (as the IJG library does).
    intervalLost = !ProcessRestart() && lost;
    dcPred[0] = dcPred[1] = dcPred[2] = 0;
    restartsToGo = restartInterval;
  }
  uint8_t samples[kSampleBufferSize];
  DecodeMcuBlocks(samples);
  ConvertMcuToBgr(samples, pixels);
  --restartsToGo;
  return true;
}

bool CJpegDecoder::Decode(const uint8_t* entropyData, uint8_t* pixelRows) {
  // Picture order: stream row y lands in memory row height - 1 - y of the bottom-up bitmap. On one
  // thread the vector code decodes streams without restart intervals; on several, the intervals
  // of a stream whose restart markers come in plain order decode at once with it.
  return DecodeScan(entropyData, pixelRows, true, false, restartInterval == 0, restartInterval);
}

void CJpegDecoder::FindCutMarker() {
  // The reader stops for good only at a marker that is not a restart marker of a stream with
  // restart intervals; with such a marker in the data, the cut came there, else at its end.
  if (!inputCut) return;
  const uint8_t* p = scanData;
  const uint8_t* const end = scanData + scanLength;
  while (p < end) {
    p = static_cast<const uint8_t*>(std::memchr(p, marker::kPrefix, static_cast<size_t>(end - p)));
    if (!p) return;
    ++p;
    while (p < end && *p == marker::kPrefix) ++p;
    if (p == end) return;
    const int code = *p++;
    if (code != 0x00 && (restartInterval == 0 || !marker::IsRst(code))) {
      cutAtMarker = true;
      return;
    }
  }
}

}  // namespace orvo
