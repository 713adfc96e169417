// JPG and JPP files through OrvoJpegLib, and the JPEG entry points that choose the library.
//
// The codec works on memory only: a load reads the whole file into one buffer before the clock
// starts, a save writes the stream after the statistics box. Files are written beside their
// target and renamed over it, so a failed save never damages an existing file.
#include "image/JpegOwn.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

#include "codec/CodecThreads.h"
#include "codec/JpegDecoder.h"
#include "codec/JpegEncoder.h"
#include "codec/JppDecoder.h"
#include "codec/JppEncoder.h"
#include "image/BmpWriteAhead.h"
#include "image/DibImage.h"
#include "image/JpegLayout.h"
#include "image/JpegLib.h"
#include "image/OperationMessages.h"
#include "platform/Clock.h"
#include "platform/File.h"

CString FormatSaveStatistics(int nBytes, DWORD dibSize, int timeMs) {
  const float ratio = static_cast<float>(static_cast<double>(dibSize) / nBytes);
  CString text;
  text.Format("nBytes = %d, Compression Ratio = %f, time = %d ", nBytes, static_cast<double>(ratio), timeMs);
  return text;
}

CString FormatDecodingTime(int timeMs) {
  CString text;
  text.Format("\nDecoding time = %d ", timeMs);
  return text;
}

CCodecTimer::CCodecTimer() {
  LARGE_INTEGER value{};
  QueryPerformanceFrequency(&value);
  m_frequency = static_cast<double>(value.QuadPart);
  QueryPerformanceCounter(&value);
  m_t0 = static_cast<double>(value.QuadPart);
}

int CCodecTimer::StopMs() const {
  LARGE_INTEGER value{};
  QueryPerformanceCounter(&value);
  const double t1 = static_cast<double>(value.QuadPart);
  return static_cast<int>((t1 - m_t0) * 1000.0 / m_frequency);
}

namespace {

constexpr const char* kNoImageText = "There is no image to save.";
constexpr const char* kNotConvertedText = "The image could not be prepared for saving.";
constexpr const char* kNoOutputMemoryText = "Not enough memory to save this image.";
constexpr const char* kNotEncodedText = "The image could not be encoded; nothing was written.";

// A coded stream ready to be written: stream[0, nBytes).
struct EncodedStream {
  LargeBlockPtr<BYTE> stream;
  int nBytes = 0;
};

// The output areas tried in turn: about the bitmap's size first (a coded picture is nearly
// always far smaller), then half as much again, then the encoder's worst case, which always
// suffices. Each is tried only when the one before overflowed, so a save needs about twice the
// held bitmap and at worst 2.5 times it before the rare last resort.
std::atomic<std::size_t> g_firstCapacityForTesting{0};

std::vector<std::size_t> OutputCapacities(std::size_t dibSize, std::size_t worstCase) {
  constexpr std::size_t kSmallest = 64 * 1024;  // room for the headers of a tiny picture
  std::size_t first = std::max(dibSize, kSmallest);
  if (const std::size_t forced = g_firstCapacityForTesting.load()) first = forced;
  std::vector<std::size_t> sizes;
  for (std::size_t size : {first, dibSize / 2 * 3, worstCase}) {
    size = std::min(size, worstCase);
    if (sizes.empty() || size > sizes.back()) sizes.push_back(size);
  }
  return sizes;
}

// Rows per band of a picture made 24-bit as the encoders take it: four MCU rows.
constexpr int kBandRows = 64;

// Stream rows [first, first + count) of a held image as 24-bit rows: the JPEG scan's picture order
// (stream row y is memory row height - 1 - y) and JPP's memory order.
void FillPictureOrder(const void* context, int first, int count, std::uint8_t* out) {
  const auto& image = *static_cast<const CDibImage*>(context);
  const std::size_t stride = CDibImage::Stride24(image.m_pInfo->biWidth);
  for (int i = 0; i < count; ++i) image.ConvertRows24(image.m_pInfo->biHeight - 1 - (first + i), 1, out + i * stride);
}

void FillMemoryOrder(const void* context, int first, int count, std::uint8_t* out) {
  static_cast<const CDibImage*>(context)->ConvertRows24(first, count, out);
}

// The rows an encode takes: a 24-bit picture where it lies (rows24), else bands the caller makes;
// dibSize is the bitmap's size the statistics compare the stream with.
struct EncodeSource {
  const BYTE* rows24 = nullptr;
  orvo::ScanBands bands;
  LONG width = 0;
  LONG height = 0;
  DWORD dibSize = 0;
};

// The rows coded into a buffer about the bitmap's size (larger only when that overflowed), timed
// from the encoder's construction to the end of Encode, and reported in the statistics box. False,
// after a message saying why, when nothing can be written.
template <class Encoder>
bool EncodeRows(const EncodeSource& source, int quality, std::size_t worst, const orvo::CodecOptions& codec,
                EncodedStream& out) {
  int nBytes = 0;
  int timeMs = 0;
  LargeBlockPtr<BYTE> output;
  bool encoded = false;
  for (const std::size_t capacity : OutputCapacities(source.dibSize, worst)) {
    output.reset();                            // the smaller area goes before the larger is taken
    output = MakeSparseBlock<BYTE>(capacity);  // only the coded stream's pages are touched
    if (!output) {
      ReportMessage(MessageKind::failure, kNoOutputMemoryText);
      return false;
    }
    nBytes = 0;
    CCodecTimer timer;
    Encoder encoder(static_cast<std::uint16_t>(quality), codec);
    encoded = source.rows24
                  ? encoder.Encode(source.rows24, output.get(), source.width, source.height, &nBytes, capacity)
                  : encoder.Encode(source.bands, output.get(), source.width, source.height, &nBytes, capacity);
    timeMs += timer.StopMs();
    if (encoded && nBytes > 0 && static_cast<std::size_t>(nBytes) <= capacity) break;
    encoded = false;
    // Only an output area too small is worth a larger one; a refusal stays a refusal.
    const orvo::CodecStatus status = encoder.Status();
    if (status != orvo::CodecStatus::outputFull && status != orvo::CodecStatus::ok) break;
  }
  if (!encoded) {
    ReportMessage(MessageKind::failure, kNotEncodedText);
    return false;
  }
  ReportMessage(MessageKind::note, FormatSaveStatistics(nBytes, source.dibSize, timeMs));
  out.stream = std::move(output);
  out.nBytes = nBytes;
  return true;
}

// The part both saves share: the held image as 24-bit rows, coded by EncodeRows.
template <class Encoder>
bool EncodeHeld(const CDibImage& image, int quality, std::size_t (*worstCase)(int32_t, int32_t),
                const orvo::CodecOptions& codec, EncodedStream& out) {
  if (!image.HasImage() || image.m_pInfo->biWidth <= 0 || image.m_pInfo->biHeight <= 0) {
    ReportMessage(MessageKind::failure, kNoImageText);
    return false;
  }
  const LONG width = image.m_pInfo->biWidth;
  const LONG height = image.m_pInfo->biHeight;
  // A size the encoder refuses is refused before any rows are converted for it.
  const std::size_t worst = worstCase(width, height);
  if (worst == 0) {
    ReportMessage(MessageKind::failure, kNotEncodedText);
    return false;
  }
  if (!image.ConvertibleTo24()) {
    ReportMessage(MessageKind::failure, kNotConvertedText);
    return false;
  }
  // 24-bit rows are coded where they lie; other depths are made 24-bit a band of rows at a time as
  // the encoder takes them (the JPEG scan from the top of the picture, JPP from the bottom row in
  // memory), so no second whole picture is held.
  EncodeSource source;
  source.width = width;
  source.height = height;
  source.dibSize = image.m_dwDibSize;
  std::unique_ptr<BYTE[]> band;
  if (image.m_pInfo->biBitCount == 24) {
    source.rows24 = image.m_pBits;
  } else {
    source.bands.bandRows = kBandRows;
    band.reset(new (std::nothrow) BYTE[static_cast<std::size_t>(kBandRows) * CDibImage::Stride24(width)]);
    if (!band) {
      ReportMessage(MessageKind::failure, kNotConvertedText);
      return false;
    }
    source.bands.buffer = band.get();
    source.bands.context = &image;
    source.bands.fill = std::is_same_v<Encoder, orvo::CJpegEncoder> ? &FillPictureOrder : &FillMemoryOrder;
  }
  return EncodeRows<Encoder>(source, quality, worst, codec, out);
}

// The decoders tell whether the picture needed data past the stream's end or past a marker.
template <class Decoder>
bool InputCutOf(const Decoder& decoder) {
  if constexpr (requires { static_cast<bool>(decoder.InputCut()); }) {
    return decoder.InputCut();
  } else {
    return false;
  }
}

template <class Decoder>
bool InputCutAtMarkerOf(const Decoder& decoder) {
  if constexpr (requires { static_cast<bool>(decoder.InputCutAtMarker()); }) {
    return decoder.InputCutAtMarker();
  } else {
    return false;
  }
}

enum class DecodeStatus { decoded, unreadable, refused, tooShort, cannotHold };

// A decoded bitmap in the held 24-bit form, ready to be adopted.
struct DecodedBitmap {
  LargeBlockPtr<BYTE> block;
  DWORD size = 0;
  int width = 0;
  int height = 0;
  int timeMs = 0;
  bool inputCut = false;
  bool cutAtMarker = false;
  int32_t codedBytes = 0;        // the file's bytes after the header
  std::uint64_t fewestBits = 0;  // the fewest bits the picture's coded data can take
  orvo::CodecReport report;      // the decoder's notes and refusal, raised once its work is done
};

// The part both loads share: the whole file in one read, then, timed, the decoder's construction
// and header, the new bitmap and the decoding into it, told to `ahead` row by row where given.
template <class Decoder>
DecodeStatus DecodeHeldFile(const char* path, const orvo::CodecOptions& codec, DecodedBitmap& out,
                            CBmpWriteAhead* ahead) {
  // The decoders take a 32-bit length; a larger file is refused before it is read.
  WholeFile file;
  if (!ReadWholeFile(path, file, INT32_MAX)) return DecodeStatus::unreadable;
  const std::uint8_t* data = file.data.get();
  const auto length = static_cast<int32_t>(file.size);

  CCodecTimer timer;
  Decoder decoder(codec);
  int width = 0;
  int height = 0;
  int headerLength = 0;
  const bool header = decoder.ReadHeader(data, length, &width, &height, &headerLength);
  out.report = decoder.Report();
  if (!header || width <= 0 || height <= 0 || headerLength < 0 || headerLength > length) {
    return DecodeStatus::refused;
  }
  out.width = width;
  out.height = height;
  if (!CDibImage::FitsDib24(width, height)) return DecodeStatus::cannotHold;
  // Coded data that cannot hold the picture's MCUs even at their shortest ends long before the
  // picture does: refused before its bitmap is allocated.
  out.codedBytes = length - headerLength;
  out.fewestBits = decoder.FewestScanBits();
  if (static_cast<std::uint64_t>(out.codedBytes) * 8 < out.fewestBits) return DecodeStatus::tooShort;
  out.block = CDibImage::NewDib24(width, height, &out.size);
  if (!out.block) return DecodeStatus::cannotHold;
  if (ahead && ahead->Begin(out.block.get(), CDibImage::Stride24(width), height, codec.Threads() > 1)) {
    decoder.decodedRows = ahead->Hook();
  }
  decoder.Decode(data + headerLength, out.block.get() + sizeof(BITMAPINFOHEADER));
  out.timeMs = timer.StopMs();
  out.inputCut = InputCutOf(decoder);
  out.cutAtMarker = InputCutAtMarkerOf(decoder);
  return DecodeStatus::decoded;
}

// The decoder's messages in the order met, raised after its timed work, then the adapter's own.
template <class Decoder>
DecodeStatus DecodeFile(const char* path, const orvo::CodecOptions& codec, DecodedBitmap& out, CBmpWriteAhead* ahead) {
  const DecodeStatus status = DecodeHeldFile<Decoder>(path, codec, out, ahead);
  for (const orvo::CodecMessage& message : out.report.messages) {
    ReportMessage(orvo::IsCodecNote(message.status) ? MessageKind::note : MessageKind::failure,
                  orvo::CodecMessageText(message).c_str());
  }
  return status;
}

// Why a stream was refused before its bitmap was allocated: it is far too short for its picture.
void ShowTooShort(const DecodedBitmap& bitmap) {
  CString text;
  text.Format(
      "This file is far too short for its picture (%d x %d pixels): it holds %d bytes of coded data, and "
      "the picture needs at least %llu.",
      bitmap.width, bitmap.height, static_cast<int>(bitmap.codedBytes),
      static_cast<unsigned long long>((bitmap.fewestBits + 7) / 8));
  ReportMessage(MessageKind::failure, text);
}

// Why a decoded size could not be held: its bitmap has no 32-bit size, or no memory was had.
void ShowCannotHold(const DecodedBitmap& bitmap) {
  CString text;
  text.Format(!CDibImage::FitsDib24(bitmap.width, bitmap.height)
                  ? "This picture is too large to open (%d x %d pixels)."
                  : "Not enough memory to open this picture (%d x %d pixels).",
              bitmap.width, bitmap.height);
  ReportMessage(MessageKind::failure, text);
}

}  // namespace

void SetFirstOutputCapacityForTesting(std::size_t bytes) { g_firstCapacityForTesting.store(bytes); }

int SaveOwnFromBands(const char* path, bool jpp, int quality, const RowBands& rows, const orvo::CodecOptions& codec) {
  const std::size_t worst = (jpp ? orvo::MaxJppStreamSize : orvo::MaxJpegStreamSize)(rows.width, rows.height);
  if (worst == 0 || rows.width <= 0 || rows.height <= 0 ||
      (!rows.rows24 && (!rows.fill || !rows.buffer || rows.bandRows <= 0 || rows.bandRows % 16 != 0))) {
    return 0;
  }
  EncodeSource source;
  source.width = rows.width;
  source.height = rows.height;
  source.dibSize = rows.dibSize;
  source.rows24 = rows.rows24;
  source.bands.fill = rows.fill;
  source.bands.context = rows.context;
  source.bands.buffer = rows.buffer;
  source.bands.bandRows = rows.bandRows;
  EncodedStream coded;
  const bool encoded = jpp ? EncodeRows<orvo::CJppEncoder>(source, 50, worst, codec, coded)
                           : EncodeRows<orvo::CJpegEncoder>(source, quality, worst, codec, coded);
  if (!encoded || (rows.unreadable && *rows.unreadable)) return 0;
  if (!WriteWholeFile(path, coded.stream.get(), static_cast<std::size_t>(coded.nBytes))) return 0;
  return coded.nBytes;
}

int CDibImage::SaveJpp(const char* path) { return SaveJpp(path, orvo::CodecOptions{}); }

int CDibImage::SaveJpp(const char* path, const orvo::CodecOptions& codec) {
  EncodedStream coded;
  if (!EncodeHeld<orvo::CJppEncoder>(*this, 50, orvo::MaxJppStreamSize, codec, coded)) return 0;
  if (!WriteWholeFile(path, coded.stream.get(), static_cast<std::size_t>(coded.nBytes))) return 0;
  return coded.nBytes;
}

BOOL CDibImage::SaveJpegOwn(CString path, int quality) { return SaveJpegOwn(path, quality, orvo::CodecOptions{}); }

BOOL CDibImage::SaveJpegOwn(CString path, int quality, const orvo::CodecOptions& codec) {
  EncodedStream coded;
  if (!EncodeHeld<orvo::CJpegEncoder>(*this, quality, orvo::MaxJpegStreamSize, codec, coded)) return FALSE;
  if (!WriteWholeFile(path, coded.stream.get(), static_cast<std::size_t>(coded.nBytes))) {
    ReportMessage(MessageKind::failure, "Can not create jpg file!");
    return FALSE;
  }
  return TRUE;
}

BOOL CDibImage::LoadJpp(const char* path) { return LoadJpp(path, orvo::CodecOptions{}); }

BOOL CDibImage::LoadJpp(const char* path, const orvo::CodecOptions& codec) {
  DecodedBitmap bitmap;
  switch (DecodeFile<orvo::CJppDecoder>(path, codec, bitmap, m_pWriteAhead)) {
    case DecodeStatus::unreadable:
    case DecodeStatus::refused:
      return FALSE;
    case DecodeStatus::tooShort:
      ShowTooShort(bitmap);
      return FALSE;
    case DecodeStatus::cannotHold:
      ShowCannotHold(bitmap);
      return FALSE;
    case DecodeStatus::decoded:
      break;
  }
  Adopt(std::move(bitmap.block), bitmap.size);
  m_bInputCut = bitmap.inputCut;
  m_bCutAtMarker = bitmap.cutAtMarker;
  FinishWriteAhead();
  ReportMessage(MessageKind::note, FormatDecodingTime(bitmap.timeMs));
  return TRUE;
}

void CDibImage::LoadJpegOwn(CString path) { LoadJpegOwn(path, orvo::CodecOptions{}); }

void CDibImage::LoadJpegOwn(CString path, const orvo::CodecOptions& codec) {
  DecodedBitmap bitmap;
  switch (DecodeFile<orvo::CJpegDecoder>(path, codec, bitmap, m_pWriteAhead)) {
    case DecodeStatus::unreadable:
      ReportMessage(MessageKind::failure, "Can not read this jpg file!");
      return;
    case DecodeStatus::refused: {
      ReportMessage(MessageKind::failure, "Format not supported, sorry!");
      // The other library may read what this one refuses: say so, and where to choose it.
      const std::string& choose = LibraryChoiceWords();
      const std::string hint = choose.empty() ? std::string() : OtherLibraryHint(path.str(), choose);
      if (!hint.empty()) ReportMessage(MessageKind::failure, hint.c_str());
      return;
    }
    case DecodeStatus::tooShort:
      ShowTooShort(bitmap);
      return;
    case DecodeStatus::cannotHold:
      ShowCannotHold(bitmap);
      return;
    case DecodeStatus::decoded:
      break;
  }
  Adopt(std::move(bitmap.block), bitmap.size);
  m_bInputCut = bitmap.inputCut;
  m_bCutAtMarker = bitmap.cutAtMarker;
  FinishWriteAhead();
  ReportMessage(MessageKind::note, FormatDecodingTime(bitmap.timeMs));
}

void CDibImage::FinishWriteAhead() {
  if (!m_pWriteAhead) return;
  // A picture decoded from a cut stream is held, but a conversion does not pass it on.
  if (m_bInputCut) {
    m_pWriteAhead->Abandon();
  } else {
    m_pWriteAhead->Finish(BmpFileHeader());
  }
}

void CDibImage::LoadJpeg(CString path, int library) { LoadJpeg(path, library, orvo::CodecOptions{}); }

BOOL CDibImage::SaveJpeg(CString path, int quality, int library) {
  return SaveJpeg(path, quality, library, orvo::CodecOptions{});
}

void CDibImage::LoadJpeg(CString path, int library, const orvo::CodecOptions& codec) {
  if (library == JPEGLIB_IJG) {
    LoadJpegIjg(path);
  } else {
    LoadJpegOwn(path, codec);
  }
}

BOOL CDibImage::SaveJpeg(CString path, int quality, int library, const orvo::CodecOptions& codec) {
  return library == JPEGLIB_IJG ? SaveJpegIjg(path, quality) : SaveJpegOwn(path, quality, codec);
}

// The library choice is read at every call, so a change in the Option dialog applies to the next
// load or save.
void CDibImage::LoadJpeg(CString path) { LoadJpeg(path, g_nJpegLib); }
void CDibImage::SaveJpeg(CString path, int quality) { SaveJpeg(path, quality, g_nJpegLib); }

void StartOwnCodecThreads() { orvo::StartCodecThreads(); }
