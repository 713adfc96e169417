// The MCU loop of both encoders: MCU rows from the top of the stream's row order, MCUs from the
// left, each gathered and coded; the vector code first, the reference code when it cannot finish.

#include "codec/EncoderCore.h"
#include "codec/FastCodec.h"

namespace orvo {

// False when an MCU cannot be coded or the output overflows, which is checked after the flush
// because that can still write bytes.
bool CEncoderCore::EncodeScan(const ScanSource& source, uint8_t* begin, uint8_t* end, bool jpeg) {
  StartScan(begin, end, jpeg);
  if (!FastMcuRows(source, 0, source.McuRows())) {
    // Starts over at begin, so the reference code writes over whatever the vector code had stored.
    StartScan(begin, end, jpeg);
    if (!EncodeMcuRows(source, 0, source.McuRows())) return false;
  }
  if (jpeg) {
    bitWriter.FlushBitsJpeg();
  } else {
    bitWriter.FlushBitsJpp();
  }
  return !bitWriter.overflow;
}

bool CEncoderCore::EncodeScanInBands(const ScanBands& bands, int imageWidth, int imageHeight, uint8_t* begin,
                                     uint8_t* end, bool jpeg) {
  if (!bands.fill || !bands.buffer || bands.bandRows <= 0 || bands.bandRows % 16 != 0) return false;
  // Each band is a picture of its own rows; only the last ends inside an MCU row, where GatherMcu
  // repeats the picture's last row as it does at the end of the whole picture.
  const auto codeBands = [&](bool fast) {
    StartScan(begin, end, jpeg);
    for (int first = 0; first < imageHeight; first += bands.bandRows) {
      ScanSource band;
      band.row0 = bands.buffer;
      band.stride = RowStride(static_cast<uint16_t>(imageWidth));
      band.width = imageWidth;
      band.height = imageHeight - first < bands.bandRows ? imageHeight - first : bands.bandRows;
      bands.fill(bands.context, first, band.height, bands.buffer);
      if (!(fast ? FastMcuRows(band, 0, band.McuRows()) : EncodeMcuRows(band, 0, band.McuRows()))) return false;
    }
    return true;
  };
  // The vector code first; where it cannot finish, the reference codes every band again.
  if (!(codecPath != CodecPath::Reference && codeBands(true)) && !codeBands(false)) return false;
  if (jpeg) {
    bitWriter.FlushBitsJpeg();
  } else {
    bitWriter.FlushBitsJpp();
  }
  return !bitWriter.overflow;
}

// Stops at the first MCU that fails and does not flush, so the last bits stay in the writer for
// the caller.
bool CEncoderCore::EncodeMcuRows(const ScanSource& source, int firstRow, int lastRow) {
  uint8_t mcuPixels[kMcuPixelBytes];
  const int mcuColumns = source.McuColumns();
  for (int m = firstRow; m < lastRow; ++m) {
    for (int n = 0; n < mcuColumns; ++n) {
      GatherMcu(source.row0, source.stride, source.width, source.height, m, n, mcuPixels);
      if (!EncodeMcu(mcuPixels)) return false;
    }
  }
  return true;
}

// Predictors and bit position are handed back only on success; a failed call leaves those members
// as they were.
bool CEncoderCore::FastMcuRows(const ScanSource& source, int firstRow, int lastRow) {
  if (codecPath == CodecPath::Reference) return false;
  FastEncodeJob job;
  job.row0 = source.row0;
  job.stride = source.stride;
  job.width = source.width;
  job.height = source.height;
  job.firstRow = firstRow;
  job.lastRow = lastRow;
  job.lumDivisor = lumDivisor;
  job.chromDivisor = chromDivisor;
  job.dcLum = &dcLumTable;
  job.acLum = &acLumTable;
  job.dcChrom = &dcChromTable;
  job.acChrom = &acChromTable;
  for (int c = 0; c < 3; ++c) job.dcPred[c] = dcPred[c];
  job.bitBuffer = bitWriter.bitBuffer;
  job.bitCount = bitWriter.bitCount;
  job.out = bitWriter.outCursor;
  job.end = bitWriter.outEnd;
  // Follows the writer, not the file format: strips coded for joining have stuffing off even for
  // JPEG.
  job.jpeg = bitWriter.stuffing;
  if (!FastEncodeScan(codecPath, job)) return false;
  for (int c = 0; c < 3; ++c) dcPred[c] = job.dcPred[c];
  bitWriter.bitBuffer = job.bitBuffer;
  bitWriter.bitCount = job.bitCount;
  bitWriter.outCursor = job.out;
  return true;
}

}  // namespace orvo
