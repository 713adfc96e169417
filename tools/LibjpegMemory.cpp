/*
 * Runs libjpeg on memory buffers and turns its fatal errors into return values. Each call sets up
 * its own error manager, sets a jump point, creates the codec object and drives it through the
 * library's fixed order of calls; a fatal error jumps back, and the object is destroyed there.
 * Encoding passes row pointers into the bottom-up picture. Decoding asks a callback for memory
 * once the output size is known, and the picture overload is built on that.
 */
#include "tools/LibjpegMemory.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

// After the standard headers: jpeglib.h needs size_t and FILE declared.
#include <jpeglib.h>

namespace tools {

namespace {

// The library reports a fatal error by calling error_exit, which must not return: it jumps back
// to the call that set the jump, with the text kept. Every object with a destructor in the
// functions below is made before the jump is set, so the jump skips none.
struct ErrorManager {
  // Must stay the first member: the library holds a pointer to base, and JumpOnError casts that
  // pointer back to the whole struct.
  jpeg_error_mgr base;
  std::jmp_buf jump;
  std::string message;
};

// The text is formatted before the jump, while the library's state still describes the error. The
// value 1 makes setjmp return non-zero, which selects the failure branch.
void JumpOnError(j_common_ptr cinfo) {
  auto* manager = reinterpret_cast<ErrorManager*>(cinfo->err);
  char text[JMSG_LENGTH_MAX];
  (*cinfo->err->format_message)(cinfo, text);
  manager->message = text;
  std::longjmp(manager->jump, 1);
}

// Takes the place of the library's default, which prints to stderr.
void KeepQuiet(j_common_ptr) {}

// Has to run before the codec object is created, since creation can already report an error.
// jpeg_std_error fills in all the handlers, so the two replacements come after it.
void InstallErrors(ErrorManager& errors, jpeg_error_mgr*& slot) {
  slot = jpeg_std_error(&errors.base);
  errors.base.error_exit = JumpOnError;
  errors.base.output_message = KeepQuiet;  // warnings are counted in num_warnings
}

// Meant for kBgr and kRgb; kAsCoded would come out as RGB, so LibjpegDecode does not call this for
// it.
J_COLOR_SPACE OutputSpace(LibjpegOutput output) { return output == LibjpegOutput::kBgr ? JCS_EXT_BGR : JCS_RGB; }

// rows: the picture's rows from the top.
long long EncodeRows(const Picture24& picture, const LibjpegEncodeSettings& settings, JSAMPARRAY rows,
                     std::uint8_t* out, std::size_t capacity) {
  jpeg_compress_struct cinfo;
  ErrorManager errors;
  InstallErrors(errors, cinfo.err);
  unsigned char* buffer = out;
  unsigned long size = static_cast<unsigned long>(capacity);
  if (setjmp(errors.jump)) {
    jpeg_destroy_compress(&cinfo);
    if (buffer != out) std::free(buffer);
    return -1;
  }
  jpeg_create_compress(&cinfo);
  // Given a full buffer the library allocates a larger one of its own.
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = static_cast<JDIMENSION>(picture.width);
  cinfo.image_height = static_cast<JDIMENSION>(picture.height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_EXT_BGR;
  // The defaults depend on in_color_space, so that is set first. They also overwrite the coding
  // parameters, so quality, DCT and sampling have to follow.
  jpeg_set_defaults(&cinfo);
  // TRUE caps the quantisation steps at 255, which keeps the tables baseline even at very low
  // quality.
  jpeg_set_quality(&cinfo, settings.quality, TRUE);
  cinfo.dct_method = settings.fastDct ? JDCT_IFAST : JDCT_ISLOW;
  // The default is 2x2 for luma and 1x1 for chroma. Lowering luma to 1x1 makes all components the
  // same size, so chroma is no longer halved.
  if (settings.yuv444) {
    cinfo.comp_info[0].h_samp_factor = 1;
    cinfo.comp_info[0].v_samp_factor = 1;
  }
  cinfo.restart_interval = static_cast<unsigned int>(settings.restartInterval);
  cinfo.restart_in_rows = settings.restartRows;
  cinfo.optimize_coding = settings.optimize ? TRUE : FALSE;
  jpeg_start_compress(&cinfo, TRUE);
  // A call may take fewer rows than offered, so each pass goes on from the library's own count of
  // rows written.
  while (cinfo.next_scanline < cinfo.image_height) {
    jpeg_write_scanlines(&cinfo, rows + cinfo.next_scanline, cinfo.image_height - cinfo.next_scanline);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  // A changed pointer means the stream outgrew capacity and lies in the library's own buffer. That
  // buffer is the caller's to free, and out does not hold the whole stream.
  if (buffer != out) {
    std::free(buffer);
    return -1;
  }
  return static_cast<long long>(size);
}

}  // namespace

long long LibjpegEncodeInto(const Picture24& picture, const LibjpegEncodeSettings& settings, std::uint8_t* out,
                            std::size_t capacity) {
  // Straight from the bottom-up picture, no copy.
  std::vector<JSAMPROW> rows(static_cast<std::size_t>(picture.height));
  // At(0, y) gives row y from the top, so the pointers run backwards through memory. The cast is
  // needed because the library's row type is not const, though compression only reads the samples.
  for (int y = 0; y < picture.height; ++y) rows[y] = const_cast<JSAMPROW>(picture.At(0, y));
  return EncodeRows(picture, settings, rows.data(), out, capacity);
}

// The fixed 65536 bytes carry small pictures, whose headers and tables can outweigh the samples:
// 48 bytes of rows still get a buffer of 65632.
std::vector<std::uint8_t> LibjpegEncode(const Picture24& picture, const LibjpegEncodeSettings& settings) {
  // Raw samples and tables bound the stream well above what any quality needs.
  std::vector<std::uint8_t> out(picture.rows.size() * 2 + 65536);
  const long long length = LibjpegEncodeInto(picture, settings, out.data(), out.size());
  if (length < 0) return {};
  out.resize(static_cast<std::size_t>(length));
  return out;
}

bool LibjpegDecode(const std::uint8_t* data, std::size_t size, const LibjpegDecodeSettings& settings,
                   const RowTargetFor& target, LibjpegReport& report) {
  // Clears what an earlier call left, so an old error text or warning count cannot be taken for
  // this stream's.
  report = LibjpegReport();
  jpeg_decompress_struct cinfo;
  ErrorManager errors;
  InstallErrors(errors, cinfo.err);
  RowTarget rows;
  if (setjmp(errors.jump)) {
    report.error = errors.message;
    report.warnings = errors.base.num_warnings;
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
  jpeg_read_header(&cinfo, TRUE);
  // jpeg_read_header sets the default output choices, so changes come after it, and before
  // jpeg_start_decompress, which fixes the output format and size.
  if (settings.output != LibjpegOutput::kAsCoded) cinfo.out_color_space = OutputSpace(settings.output);
  if (settings.fastDct) cinfo.dct_method = JDCT_IFAST;
  if (settings.plainUpsampling) cinfo.do_fancy_upsampling = FALSE;
  jpeg_start_decompress(&cinfo);
  report.width = static_cast<int>(cinfo.output_width);
  report.height = static_cast<int>(cinfo.output_height);
  report.components = cinfo.output_components;
  // The output size is final from here on, so the callback can allocate exactly; error and
  // warnings are not filled in yet.
  rows = target(report);
  if (rows.first == nullptr) {
    report.error = "no room for the decoded rows";
    // Destroyed without jpeg_finish_decompress, which would raise a fatal error while rows are
    // still unread.
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  while (cinfo.output_scanline < cinfo.output_height) {
    // With a step of -8, rows 0, 1 and 2 go to first, first - 8 and first - 16. The signed cast
    // lets the product go negative.
    JSAMPROW row = rows.first + static_cast<std::ptrdiff_t>(cinfo.output_scanline) * rows.step;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  // Read after finishing, so warnings from the end of the stream are counted too.
  report.warnings = errors.base.num_warnings;
  jpeg_destroy_decompress(&cinfo);
  return true;
}

bool LibjpegDecode(const std::uint8_t* data, std::size_t size, const LibjpegDecodeSettings& settings,
                   Picture24& picture, LibjpegReport* report) {
  LibjpegReport local;
  LibjpegDecodeSettings bgr = settings;
  // Set whatever the caller asked for, because the target below has room for three samples a
  // pixel; grey streams are expanded to match.
  bgr.output = LibjpegOutput::kBgr;
  Picture24 decoded;
  const bool ok = LibjpegDecode(
      data, size, bgr,
      [&](const LibjpegReport& frame) {
        decoded = Picture24(frame.width, frame.height);
        // Bottom-up: the top row is the last in memory.
        return RowTarget{decoded.At(0, 0), -static_cast<std::ptrdiff_t>(decoded.stride)};
      },
      local);
  if (report) *report = local;
  // The caller's picture changes only on success, while the report is handed over either way.
  if (ok) picture = std::move(decoded);
  return ok;
}

bool LibjpegReadHeader(const std::uint8_t* data, std::size_t size, LibjpegReport& report) {
  report = LibjpegReport();
  jpeg_decompress_struct cinfo;
  ErrorManager errors;
  InstallErrors(errors, cinfo.err);
  if (setjmp(errors.jump)) {
    report.error = errors.message;
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
  jpeg_read_header(&cinfo, TRUE);
  // The coded size and component count: the output fields are not worked out until decompression
  // starts. After an error all three stay 0.
  report.width = static_cast<int>(cinfo.image_width);
  report.height = static_cast<int>(cinfo.image_height);
  report.components = cinfo.num_components;
  report.warnings = cinfo.err->num_warnings;
  jpeg_destroy_decompress(&cinfo);
  return true;
}

}  // namespace tools
