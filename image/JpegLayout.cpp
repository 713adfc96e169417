/*
 * Tells from a JPEG's header which decoder can take it and words a hint for a file that only
 * libjpeg reads. ProbeJpegLayout maps the file, asks OrvoJpegLib's header check first and turns to
 * libjpeg only when that refuses; OtherLibraryHint builds its sentence from the result. Neither
 * check decodes pixels or reports a message. The words on how to choose the library are kept apart
 * in a global string, which the caller passes in.
 */
#include "image/JpegLayout.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>

#include "codec/JpegDecoder.h"

// After the standard headers: jpeglib.h needs size_t and FILE declared.
#include <jpeglib.h>

namespace {

// Owns a read-only mapping of a regular file. Data() stays null after any failure, so one test
// covers them all; copying is barred because two owners would unmap the same pages.
class CMappedFile {
 public:
  explicit CMappedFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st {};
    // mmap rejects a zero length, so an empty file counts as unmapped. The mapping outlives the
    // descriptor, which is closed on either outcome.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
      void* map = ::mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
      if (map != MAP_FAILED) {
        m_pData = static_cast<const uint8_t*>(map);
        m_nSize = static_cast<size_t>(st.st_size);
      }
    }
    ::close(fd);
  }
  ~CMappedFile() {
    if (m_pData) ::munmap(const_cast<uint8_t*>(m_pData), m_nSize);
  }
  CMappedFile(const CMappedFile&) = delete;
  CMappedFile& operator=(const CMappedFile&) = delete;

  const uint8_t* Data() const { return m_pData; }
  size_t Size() const { return m_nSize; }

 private:
  const uint8_t* m_pData = nullptr;
  size_t m_nSize = 0;
};

bool OwnDecoderTakes(const uint8_t* data, size_t size) {
  orvo::CJpegDecoder decoder;  // its notes and refusal are only reported, never shown
  int width = 0, height = 0, headerLength = 0;
  // Clamped because a plain cast could turn negative: 3,000,000,000 bytes are passed as
  // 2,147,483,647.
  const auto length = static_cast<int32_t>(size > INT32_MAX ? INT32_MAX : size);
  return decoder.ReadHeader(data, length, &width, &height, &headerLength) && width > 0 && height > 0;
}

// Deriving from the library's manager lets error_exit cast cinfo's err pointer back and reach the
// jump point.
struct ProbeError : jpeg_error_mgr {
  std::jmp_buf jump;
};

// Needs three components. Factors are compared as stored, not reduced: luma 2x2 with both chroma
// 1x2 gives "sampled 2x2, 1x2, 1x2", not "4:2:2". Empty means the sampling is nothing to mention.
std::string SamplingName(const jpeg_decompress_struct& cinfo) {
  const jpeg_component_info* c = cinfo.comp_info;
  if (c[1].h_samp_factor != 1 || c[1].v_samp_factor != 1 || c[2].h_samp_factor != 1 || c[2].v_samp_factor != 1) {
    char text[64];
    std::snprintf(text, sizeof text, "sampled %dx%d, %dx%d, %dx%d", c[0].h_samp_factor, c[0].v_samp_factor,
                  c[1].h_samp_factor, c[1].v_samp_factor, c[2].h_samp_factor, c[2].v_samp_factor);
    return text;
  }
  const int h = c[0].h_samp_factor, v = c[0].v_samp_factor;
  if ((h == 1 && v == 1) || (h == 2 && v == 2)) return std::string();
  if (h == 2 && v == 1) return "4:2:2";
  if (h == 1 && v == 2) return "4:4:0";
  if (h == 4 && v == 1) return "4:1:1";
  char text[32];
  std::snprintf(text, sizeof text, "luma sampled %dx%d", h, v);
  return text;
}

// What libjpeg's header says that OrvoJpegLib does not decode, as a short phrase.
std::string Describe(const jpeg_decompress_struct& cinfo) {
  std::string text;
  auto add = [&text](const std::string& part) {
    if (part.empty()) return;
    if (!text.empty()) text += ", ";
    text += part;
  };
  if (cinfo.progressive_mode) add("progressive");
  if (cinfo.arith_code) add("arithmetic-coded");
  if (cinfo.data_precision != 8) add(std::to_string(cinfo.data_precision) + "-bit");
  if (cinfo.num_components == 1) {
    add("greyscale");
  } else if (cinfo.num_components == 3) {
    add(SamplingName(cinfo));
  } else {
    add(std::to_string(cinfo.num_components) + " components");
  }
  // After the header is read, comps_in_scan describes the first scan: 1 of 3 components there
  // means separate scans.
  if (cinfo.num_components > 1 && cinfo.comps_in_scan < cinfo.num_components) add("non-interleaved");
  return text;
}

bool IjgReadsHeader(const uint8_t* data, size_t size, std::string& description) {
  jpeg_decompress_struct cinfo{};
  ProbeError error;
  cinfo.err = jpeg_std_error(&error);
  // error_exit must not return, so it jumps to the setjmp below, leaving the result false.
  error.error_exit = [](j_common_ptr c) { std::longjmp(static_cast<ProbeError*>(c->err)->jump, 1); };
  error.output_message = [](j_common_ptr) {};
  error.emit_message = [](j_common_ptr, int) {};
  // Volatile keeps the value defined after a longjmp.
  volatile bool read = false;
  if (setjmp(error.jump) == 0) {
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    read = jpeg_read_header(&cinfo, TRUE) == JPEG_HEADER_OK;
    if (read) description = Describe(cinfo);
  }
  // Reached on success and after a jump alike; the zeroed cinfo makes this valid even if creation
  // failed early.
  jpeg_destroy_decompress(&cinfo);
  return read;
}

}  // namespace

JpegLayout ProbeJpegLayout(const std::string& path) {
  JpegLayout layout;
  const CMappedFile file(path);
  if (!file.Data()) return layout;
  layout.ownDecodes = OwnDecoderTakes(file.Data(), file.Size());
  if (!layout.ownDecodes) layout.ijgReads = IjgReadsHeader(file.Data(), file.Size(), layout.description);
  return layout;
}

std::string OtherLibraryHint(const std::string& path, const std::string& howToChoose) {
  const JpegLayout layout = ProbeJpegLayout(path);
  if (layout.ownDecodes || !layout.ijgReads) return std::string();
  const std::string what = layout.description.empty() ? "this layout" : "this layout (" + layout.description + ")";
  return "OrvoJpegLib does not decode " + what + "; the IJG library reads it: " + howToChoose;
}

namespace {
std::string g_strLibraryChoiceWords;  // set once at start, before any file is read
}  // namespace

void SetLibraryChoiceWords(std::string words) { g_strLibraryChoiceWords = std::move(words); }
const std::string& LibraryChoiceWords() { return g_strLibraryChoiceWords; }
