#include "image/JpegFile.h"

#include <jerror.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "image/DibImage.h"
#include "image/OperationMessages.h"
#include "platform/CString.h"
#include "platform/File.h"

// The library's fatal errors come back by longjmp to the function that called setjmp. That jump
// must not skip a destructor, and an automatic variable of that function that changes after
// setjmp is unreliable after the jump. So the functions that set the jump point below hold no
// object with a destructor, and everything they need after a jump lives in a job record that
// the caller owns and whose address the library has seen.

namespace {

// The library's own emit_message, which counts warnings and passes the first to output_message.
std::atomic<void (*)(j_common_ptr, int)> g_standardEmitMessage{nullptr};

// What a reader learns from the library's warnings about the end of its data. A reader's
// client_data points at its record.
struct CutWatch {
  bool endOfFile = false;  // the file ended before the library had read all it looks for
  bool cut = false;        // the picture needed coded data the file does not hold
  bool atMarker = false;   // ... and that data ran out at a marker, not at the file's end
};

// The picture needed data the file does not hold when the entropy decoder wanted bits past a
// marker (JWRN_HIT_MARKER) that is not a restart marker of a stream with restart intervals: those
// end an interval whose data was short or whose marker came early, and the intervals after them
// are all there. At the end of the file the library puts in an EOI of its own (after
// JWRN_JPEG_EOF), so a file that lacks only its EOI is whole.
void EmitMessage(j_common_ptr cinfo, int msgLevel) {
  const int code = cinfo->err->msg_code;
  if (msgLevel < 0 && cinfo->client_data && cinfo->is_decompressor) {
    CutWatch& watch = *static_cast<CutWatch*>(cinfo->client_data);
    const auto* dinfo = reinterpret_cast<j_decompress_ptr>(cinfo);
    const int marker = dinfo->unread_marker;
    if (code == JWRN_JPEG_EOF) {
      watch.endOfFile = true;
    } else if (code == JWRN_HIT_MARKER && (dinfo->restart_interval == 0 || marker < 0xD0 || marker > 0xD7)) {
      if (!watch.cut) watch.atMarker = !watch.endOfFile;
      watch.cut = true;
    }
  }
  g_standardEmitMessage.load()(cinfo, msgLevel);
}

// A progressive file that ended before its EOI was whole only if every coefficient of every
// component had reached its last bit (coef_bits 0; -1 where none came).
bool ProgressionUnfinished(const jpeg_decompress_struct& cinfo) {
  if (!cinfo.progressive_mode || !cinfo.coef_bits) return false;
  for (int c = 0; c < cinfo.num_components; ++c) {
    for (int k = 0; k < DCTSIZE2; ++k) {
      if (cinfo.coef_bits[c][k] != 0) return true;
    }
  }
  return false;
}

jpeg_error_mgr* SetUpErrors(JpegFileErrorMgr& err) {
  jpeg_error_mgr* mgr = jpeg_std_error(&err.pub);
  g_standardEmitMessage.store(mgr->emit_message);
  mgr->error_exit = JpegFile::OnFatalError;
  mgr->output_message = JpegFile::OnOutputMessage;
  mgr->emit_message = EmitMessage;  // passes everything on unchanged
  return mgr;
}

enum class ReadStatus { ok, failed, tooLarge, outOfMemory };

// Where the decoded pixels go: ReadRgb's packed top-down RGB buffer, or the bottom-up BGR rows
// of a new held bitmap, which the library fills itself (JCS_EXT_BGR, row pointers into the
// block) so that no pass over the picture is made after it.
enum class ReadTarget { packedRgb, heldDib };

struct ReadJob {
  jpeg_decompress_struct cinfo;
  JpegFileErrorMgr err;
  std::FILE* file;
  ReadTarget target;
  BYTE* rgb;    // packedRgb: new[]
  BYTE* block;  // heldDib: the whole block, header filled in, freed with std::free
  DWORD blockSize;
  UINT width;
  UINT height;
  CutWatch cut;
};

// A row of any other component count: its first component, as grey.
void StoreFirstComponentRow(const JSAMPLE* row, int components, UINT width, BYTE* buffer, UINT rowIndex) {
  BYTE* out = buffer + static_cast<std::size_t>(rowIndex) * width * 3;
  for (UINT x = 0; x < width; ++x, row += components, out += 3) out[0] = out[1] = out[2] = row[0];
}

// Output row `row` (top-down) as the job's target lays it out.
BYTE* TargetRow(const ReadJob& job, UINT row) {
  if (job.target == ReadTarget::packedRgb) return job.rgb + static_cast<std::size_t>(row) * job.width * 3;
  const std::size_t stride = CDibImage::Stride24(static_cast<LONG>(job.width));
  return job.block + sizeof(BITMAPINFOHEADER) + static_cast<std::size_t>(job.height - 1 - row) * stride;
}

// Colour spaces the library converts to three-component output itself.
bool LibraryMakesRgb(J_COLOR_SPACE space) { return space == JCS_GRAYSCALE || space == JCS_YCbCr || space == JCS_RGB; }

// Rows the library leaves the target with its own converter: CMYK, YCCK and unknown forms come
// as they are and are stored through a one-row buffer.
void ReadThroughRowBuffer(ReadJob& job) {
  jpeg_decompress_struct* cinfo = &job.cinfo;
  const UINT width = cinfo->output_width;
  const int components = cinfo->output_components;
  JSAMPARRAY sample =
      (*cinfo->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, width * components, 1);
  while (cinfo->output_scanline < cinfo->output_height) {
    // A stdio source never suspends; a call that yields no row would loop forever.
    if (jpeg_read_scanlines(cinfo, sample, 1) != 1) break;
    BYTE* out = TargetRow(job, cinfo->output_scanline - 1);
    if (cinfo->out_color_components == 3) {
      JpegFile::StoreRgbRow(sample[0], width, out, 0);
    } else if (cinfo->out_color_components == 1) {
      JpegFile::StoreGrayRow(sample[0], width, out, 0);
    } else if (cinfo->out_color_components == 4) {
      JpegFile::StoreCmykRow(sample[0], width, out, 0);
    } else {
      StoreFirstComponentRow(sample[0], components, width, out, 0);
    }
    if (job.target == ReadTarget::heldDib) JpegFile::SwapRedBlue(out, width, 1);
  }
}

void ReadStraightIntoTarget(ReadJob& job) {
  jpeg_decompress_struct* cinfo = &job.cinfo;
  constexpr UINT kBatch = 16;  // at least the library's largest row group
  JSAMPROW rows[kBatch];
  while (cinfo->output_scanline < cinfo->output_height) {
    const UINT first = cinfo->output_scanline;
    const UINT count = std::min(kBatch, cinfo->output_height - first);
    for (UINT i = 0; i < count; ++i) rows[i] = TargetRow(job, first + i);
    if (jpeg_read_scanlines(cinfo, rows, count) == 0) break;
  }
}

ReadStatus RunDecompress(ReadJob& job) {
  jpeg_decompress_struct* cinfo = &job.cinfo;
  cinfo->err = SetUpErrors(job.err);
  if (setjmp(job.err.setjmpBuffer)) {
    jpeg_destroy_decompress(&job.cinfo);
    delete[] job.rgb;
    job.rgb = nullptr;
    std::free(job.block);
    job.block = nullptr;
    return ReadStatus::failed;
  }
  jpeg_create_decompress(cinfo);
  cinfo->client_data = &job.cut;
  jpeg_stdio_src(cinfo, job.file);
  jpeg_read_header(cinfo, TRUE);
  // With the default parameters the output has the size of the frame (T.81 B.2.2).
  if (!CDibImage::FitsDib24(static_cast<LONG>(std::min<JDIMENSION>(cinfo->image_width, INT32_MAX)),
                            static_cast<LONG>(std::min<JDIMENSION>(cinfo->image_height, INT32_MAX)))) {
    job.width = cinfo->image_width;
    job.height = cinfo->image_height;
    jpeg_destroy_decompress(cinfo);
    return ReadStatus::tooLarge;
  }
  // The same conversion as to RGB, only with the bytes of each pixel in the other order.
  const bool straight = LibraryMakesRgb(cinfo->jpeg_color_space);
  if (straight) cinfo->out_color_space = job.target == ReadTarget::heldDib ? JCS_EXT_BGR : JCS_RGB;
  jpeg_start_decompress(cinfo);

  job.width = cinfo->output_width;
  job.height = cinfo->output_height;
  if (job.target == ReadTarget::packedRgb) {
    job.rgb = new (std::nothrow) BYTE[static_cast<std::size_t>(job.width) * job.height * 3];
  } else {
    job.block =
        CDibImage::NewDib24(static_cast<LONG>(job.width), static_cast<LONG>(job.height), &job.blockSize).release();
  }
  if (!job.rgb && !job.block) {
    jpeg_destroy_decompress(cinfo);
    return ReadStatus::outOfMemory;
  }
  if (straight) {
    ReadStraightIntoTarget(job);
  } else {
    ReadThroughRowBuffer(job);
  }
  // Rows the library never delivered show black rather than stale memory.
  for (UINT row = cinfo->output_scanline; row < job.height; ++row) {
    std::memset(TargetRow(job, row), 0, static_cast<std::size_t>(job.width) * 3);
  }
  if (job.cut.endOfFile && !job.cut.cut && ProgressionUnfinished(*cinfo)) job.cut.cut = true;
  jpeg_finish_decompress(cinfo);
  jpeg_destroy_decompress(cinfo);
  return ReadStatus::ok;
}

// A destination that collects the stream in one growing heap block (released by its owner with
// free), so that nothing touches the target until the whole stream exists.
struct MemoryDestination {
  jpeg_destination_mgr pub;  // first, so that the library's pointer is also ours
  JOCTET* buffer;
  std::size_t capacity;
  std::size_t length;
};

MemoryDestination& DestinationOf(j_compress_ptr cinfo) { return *reinterpret_cast<MemoryDestination*>(cinfo->dest); }

[[noreturn]] void RaiseOutOfMemory(j_compress_ptr cinfo) {
  cinfo->err->msg_code = JERR_OUT_OF_MEMORY;
  cinfo->err->msg_parm.i[0] = 0;
  (*cinfo->err->error_exit)(reinterpret_cast<j_common_ptr>(cinfo));
  std::abort();  // error_exit does not return
}

void InitMemoryDestination(j_compress_ptr cinfo) {
  MemoryDestination& dest = DestinationOf(cinfo);
  if (!dest.buffer) {
    dest.buffer = static_cast<JOCTET*>(std::malloc(dest.capacity));
    if (!dest.buffer) RaiseOutOfMemory(cinfo);
  }
  dest.pub.next_output_byte = dest.buffer;
  dest.pub.free_in_buffer = dest.capacity;
}

// Called when the block is full, whatever next_output_byte says: double it.
boolean EmptyMemoryDestination(j_compress_ptr cinfo) {
  MemoryDestination& dest = DestinationOf(cinfo);
  const std::size_t grown = dest.capacity * 2;
  auto* bigger = static_cast<JOCTET*>(std::realloc(dest.buffer, grown));
  if (!bigger) RaiseOutOfMemory(cinfo);  // the old block stays with its owner
  dest.buffer = bigger;
  dest.pub.next_output_byte = bigger + dest.capacity;
  dest.pub.free_in_buffer = grown - dest.capacity;
  dest.capacity = grown;
  return TRUE;
}

void TermMemoryDestination(j_compress_ptr cinfo) {
  MemoryDestination& dest = DestinationOf(cinfo);
  dest.length = dest.capacity - dest.pub.free_in_buffer;
}

// Rows passed to the library per call.
constexpr UINT kWriteBatch = 16;

// The library's own text for a message code and its number, in the box OnFatalError shows.
void ShowLibraryError(int code, int number) {
  jpeg_error_mgr err;
  jpeg_std_error(&err);
  err.msg_code = code;
  err.msg_parm.i[0] = number;
  jpeg_common_struct common{};
  common.err = &err;
  char text[JMSG_LENGTH_MAX];
  (*err.format_message)(&common, text);
  ReportCaptionedMessage(MessageKind::failure, text, "JPEG Fatal Error", MB_OK | MB_ICONERROR);
}

struct WriteJob {
  jpeg_compress_struct cinfo;
  JpegFileErrorMgr err;
  MemoryDestination dest;
  const BYTE* rows;        // the first row in memory
  std::ptrdiff_t rowStep;  // bytes from one picture row to the next one down
  // Or rows made a batch at a time into `band` (bottom-up memory rows, Stride24 apart).
  JpegFile::RowBandConverter convert;
  const void* context;
  BYTE* band;
  J_COLOR_SPACE space;
  UINT width;
  UINT height;
  int quality;
};

bool RunCompress(WriteJob& job) {
  jpeg_compress_struct* cinfo = &job.cinfo;
  cinfo->err = SetUpErrors(job.err);
  if (setjmp(job.err.setjmpBuffer)) {
    jpeg_destroy_compress(&job.cinfo);
    return false;
  }
  jpeg_create_compress(cinfo);
  job.dest.pub.init_destination = InitMemoryDestination;
  job.dest.pub.empty_output_buffer = EmptyMemoryDestination;
  job.dest.pub.term_destination = TermMemoryDestination;
  cinfo->dest = &job.dest.pub;

  cinfo->image_width = job.width;
  cinfo->image_height = job.height;
  cinfo->input_components = 3;
  cinfo->in_color_space = job.space;
  jpeg_set_defaults(cinfo);
  jpeg_set_quality(cinfo, job.quality, TRUE);  // baseline tables at every quality
  jpeg_start_compress(cinfo, TRUE);
  JSAMPROW rows[kWriteBatch];
  while (cinfo->next_scanline < cinfo->image_height) {
    const UINT first = cinfo->next_scanline;
    const UINT count = std::min(kWriteBatch, cinfo->image_height - first);
    for (UINT i = 0; i < count; ++i) {
      if (job.convert) {
        BYTE* row = job.band + i * CDibImage::Stride24(static_cast<LONG>(job.width));
        job.convert(job.context, static_cast<LONG>(job.height - 1 - (first + i)), 1, row);
        rows[i] = row;
      } else {
        rows[i] = const_cast<JSAMPLE*>(job.rows + static_cast<std::ptrdiff_t>(first + i) * job.rowStep);
      }
    }
    jpeg_write_scanlines(cinfo, rows, count);
  }
  jpeg_finish_compress(cinfo);
  jpeg_destroy_compress(cinfo);
  return true;
}

// Opens the target, codes the rows and writes the stream. The target is opened first so that an
// unwritable one shows before any coding; the file is created beside it and takes its place
// only when everything has been written.
BOOL CompressToFile(const char* fileName, WriteJob& job) {
  CFile file;
  if (!file.Open(fileName, CFile::modeCreate | CFile::modeWrite | CFile::typeBinary)) {
    CString text;
    text.Format("JpegFile :\nCan't open %s\n", fileName);
    ReportMessage(MessageKind::failure, text);
    return FALSE;
  }
  const std::size_t raw = static_cast<std::size_t>(job.width) * job.height * 3;
  job.dest.capacity = std::clamp<std::size_t>(raw / 4, 1 << 16, std::size_t{1} << 28);
  std::unique_ptr<BYTE[]> band;
  if (job.convert) {
    band.reset(new (std::nothrow) BYTE[kWriteBatch * CDibImage::Stride24(static_cast<LONG>(job.width))]);
    if (!band) {
      ShowLibraryError(JERR_OUT_OF_MEMORY, 0);
      return FALSE;
    }
    job.band = band.get();
  }
  const bool coded = RunCompress(job);
  std::unique_ptr<JOCTET, decltype(&std::free)> stream(job.dest.buffer, &std::free);
  if (!coded) return FALSE;  // the abandoned file leaves the target as it was

  try {
    const JOCTET* bytes = stream.get();
    std::size_t left = job.dest.length;
    while (left > 0) {
      const UINT chunk = left > (1u << 30) ? (1u << 30) : static_cast<UINT>(left);
      file.Write(bytes, chunk);
      bytes += chunk;
      left -= chunk;
    }
    file.Close();
  } catch (CFileException* e) {
    e->Delete();
    // What the library's stdio destination reports when a write falls short.
    ShowLibraryError(JERR_FILE_WRITE, 0);
    return FALSE;
  }
  return TRUE;
}

// Shows what refused a read; false when the read failed in any way.
bool ReportRead(ReadStatus status, const ReadJob& job, bool* pbRefused) {
  switch (status) {
    case ReadStatus::ok:
      return true;
    case ReadStatus::tooLarge: {
      CString text;
      text.Format("JpegFile :\nThe picture is too large to open (%u x %u pixels)", job.width, job.height);
      ReportMessage(MessageKind::failure, text, MB_OK | MB_ICONERROR);
      if (pbRefused) *pbRefused = true;
      return false;
    }
    case ReadStatus::outOfMemory:
      ReportMessage(MessageKind::failure, "JpegFile :\nOut of memory", MB_OK | MB_ICONERROR);
      if (pbRefused) *pbRefused = true;
      return false;
    case ReadStatus::failed:
      break;
  }
  return false;
}

// Opens the file and runs the job on it; false (after the box) when it can't be opened.
bool OpenAndDecompress(const char* fileName, ReadJob& job, ReadStatus& status) {
  std::FILE* file = std::fopen(fileName, "rb");
  if (!file) {
    CString text;
    text.Format("JPEG :\nCan't open %s\n", fileName);
    ReportMessage(MessageKind::failure, text);
    return false;
  }
  job.file = file;
  status = RunDecompress(job);
  std::fclose(file);
  return true;
}

}  // namespace

BYTE* JpegFile::ReadRgb(const char* fileName, UINT* width, UINT* height, bool* pbRefused) {
  *width = 0;
  *height = 0;
  if (pbRefused) *pbRefused = false;
  auto job = std::make_unique<ReadJob>();  // value-initialised: every field zero
  job->target = ReadTarget::packedRgb;
  ReadStatus status = ReadStatus::failed;
  if (!OpenAndDecompress(fileName, *job, status) || !ReportRead(status, *job, pbRefused)) return nullptr;
  *width = job->width;
  *height = job->height;
  return job->rgb;
}

bool JpegFile::ReadDib(const char* fileName, JpegDib& out) {
  out = JpegDib();
  auto job = std::make_unique<ReadJob>();
  job->target = ReadTarget::heldDib;
  ReadStatus status = ReadStatus::failed;
  if (!OpenAndDecompress(fileName, *job, status) || !ReportRead(status, *job, &out.refused)) return false;
  out.block.reset(job->block);
  out.size = job->blockSize;
  out.inputCut = job->cut.cut;
  out.cutAtMarker = job->cut.cut && job->cut.atMarker;
  return true;
}

BOOL JpegFile::WriteRgb(const char* fileName, const BYTE* dataBuf, UINT width, UINT height, int quality) {
  if (!dataBuf || width == 0 || height == 0) return FALSE;
  auto job = std::make_unique<WriteJob>();
  job->rows = dataBuf;
  job->rowStep = static_cast<std::ptrdiff_t>(width) * 3;
  job->space = JCS_RGB;
  job->width = width;
  job->height = height;
  job->quality = quality;
  return CompressToFile(fileName, *job);
}

BOOL JpegFile::WriteDibRows(const char* fileName, const BYTE* bits, UINT width, UINT height, int quality) {
  if (!bits || width == 0 || height == 0) return FALSE;
  const auto stride = static_cast<std::ptrdiff_t>(CDibImage::Stride24(static_cast<LONG>(width)));
  auto job = std::make_unique<WriteJob>();
  // The top of the picture is the last row in memory; the library reads blue, green, red.
  job->rows = bits + (static_cast<std::ptrdiff_t>(height) - 1) * stride;
  job->rowStep = -stride;
  job->space = JCS_EXT_BGR;
  job->width = width;
  job->height = height;
  job->quality = quality;
  return CompressToFile(fileName, *job);
}

BOOL JpegFile::WriteConvertedRows(const char* fileName, UINT width, UINT height, int quality, RowBandConverter convert,
                                  const void* context) {
  if (!convert || width == 0 || height == 0) return FALSE;
  auto job = std::make_unique<WriteJob>();
  job->convert = convert;
  job->context = context;
  job->space = JCS_EXT_BGR;
  job->width = width;
  job->height = height;
  job->quality = quality;
  return CompressToFile(fileName, *job);
}

bool JpegFile::TakesSize(UINT width, UINT height) {
  if (width <= JPEG_MAX_DIMENSION && height <= JPEG_MAX_DIMENSION) return true;
  // What jpeg_start_compress would say, before any row is made for it.
  ShowLibraryError(JERR_IMAGE_TOO_BIG, static_cast<int>(JPEG_MAX_DIMENSION));
  return false;
}

void JpegFile::OnFatalError(j_common_ptr cinfo) {
  char text[JMSG_LENGTH_MAX];
  (*cinfo->err->format_message)(cinfo, text);
  ReportCaptionedMessage(MessageKind::failure, text, "JPEG Fatal Error", MB_OK | MB_ICONERROR);
  std::longjmp(reinterpret_cast<JpegFileErrorMgr*>(cinfo->err)->setjmpBuffer, 1);
}

void JpegFile::OnOutputMessage(j_common_ptr cinfo) {
  char text[JMSG_LENGTH_MAX];
  (*cinfo->err->format_message)(cinfo, text);
  ReportCaptionedMessage(MessageKind::failure, text, "JPEG Error", MB_OK);
}

void JpegFile::StoreRgbRow(const JSAMPLE* row, UINT width, BYTE* buffer, UINT rowIndex) {
  const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
  std::memcpy(buffer + rowIndex * rowBytes, row, rowBytes);
}

void JpegFile::StoreGrayRow(const JSAMPLE* row, UINT width, BYTE* buffer, UINT rowIndex) {
  BYTE* out = buffer + static_cast<std::size_t>(rowIndex) * width * 3;
  for (UINT x = 0; x < width; ++x, out += 3) out[0] = out[1] = out[2] = row[x];
}

void JpegFile::StoreCmykRow(const JSAMPLE* row, UINT width, BYTE* buffer, UINT rowIndex) {
  BYTE* out = buffer + static_cast<std::size_t>(rowIndex) * width * 3;
  for (UINT x = 0; x < width; ++x, row += 4, out += 3) {
    // Inverted samples: the amount of light left is C' x K' / 255 for each of C, M, Y.
    const unsigned k = row[3];
    out[0] = static_cast<BYTE>((row[0] * k + 127) / 255);
    out[1] = static_cast<BYTE>((row[1] * k + 127) / 255);
    out[2] = static_cast<BYTE>((row[2] * k + 127) / 255);
  }
}

BOOL JpegFile::FlipRows(BYTE* buffer, UINT rowBytes, UINT rows) {
  if (!buffer) return FALSE;
  std::unique_ptr<BYTE[]> scratch(new (std::nothrow) BYTE[2 * static_cast<std::size_t>(rowBytes)]);
  if (!scratch) return FALSE;
  BYTE* top = scratch.get();
  BYTE* bottom = top + rowBytes;
  for (UINT i = 0; i < (rows + 1) / 2; ++i) {
    BYTE* a = buffer + static_cast<std::size_t>(i) * rowBytes;
    BYTE* b = buffer + static_cast<std::size_t>(rows - 1 - i) * rowBytes;
    std::memcpy(top, a, rowBytes);
    std::memcpy(bottom, b, rowBytes);
    std::memcpy(a, bottom, rowBytes);
    std::memcpy(b, top, rowBytes);
  }
  return TRUE;
}

BOOL JpegFile::SwapRedBlue(BYTE* buffer, UINT pixelsPerRow, UINT rows) {
  if (!buffer) return FALSE;
  const std::size_t pixels = static_cast<std::size_t>(pixelsPerRow) * rows;
  BYTE* p = buffer;
  for (std::size_t i = 0; i < pixels; ++i, p += 3) std::swap(p[0], p[2]);
  return TRUE;
}
