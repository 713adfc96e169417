// JPEG 2000 decoding (ITU-T T.800): OpenJPEG decodes the components; turning them into an
// 8-bit grey or RGB picture on the full reference grid is done here.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "BmpFile.h"
#include "Failure.h"
#include "J2kCodec.h"
#include "Opj.h"
#include "Parts.h"

namespace velquin {

namespace {

// The JP2 signature box (T.800 Annex I.5.1) and the SOC and SIZ markers that open every
// code stream (A.4.1, A.5.1).
constexpr std::uint8_t kJp2Signature[12] = {0x00, 0x00, 0x00, 0x0C, 0x6A, 0x50, 0x20, 0x20, 0x0D, 0x0A, 0x87, 0x0A};
constexpr std::uint8_t kCodeStreamStart[4] = {0xFF, 0x4F, 0xFF, 0x51};
constexpr std::uint32_t kMaxPrecision = 31;

bool SniffForm(const std::string& path, J2kForm& form) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) {
    Fail(VELQUIN_CANNOT_READ, errno);
    return false;
  }
  std::uint8_t head[sizeof kJp2Signature] = {};
  const std::size_t got = std::fread(head, 1, sizeof head, file);
  std::fclose(file);
  if (got == sizeof head && std::memcmp(head, kJp2Signature, sizeof head) == 0) {
    form = J2kForm::Jp2File;
    return true;
  }
  if (got >= sizeof kCodeStreamStart && std::memcmp(head, kCodeStreamStart, sizeof kCodeStreamStart) == 0) {
    form = J2kForm::CodeStream;
    return true;
  }
  Fail(VELQUIN_NOT_JPEG2000);
  return false;
}

bool ComponentUsable(const opj_image_comp_t& c) {
  return c.dx >= 1 && c.dy >= 1 && c.prec >= 1 && c.prec <= kMaxPrecision &&
         std::uint64_t{c.w} * c.h <= kMaxImagePixels;
}

// Checked on the main header, before OpenJPEG allocates anything for the picture.
bool HeaderAcceptable(const opj_image_t& image) {
  if (image.x1 <= image.x0 || image.y1 <= image.y0 || image.numcomps == 0 || !image.comps) return false;
  if (!DimensionsAllowed(image.x1 - image.x0, image.y1 - image.y0)) return false;
  for (std::uint32_t i = 0; i < image.numcomps; ++i) {
    if (!ComponentUsable(image.comps[i])) return false;
  }
  return true;
}

// One decoded component, read at the pixels of the full grid: a subsampled component's sample
// n sits at grid position n x dx (B.2), so grid column X takes sample floor(X / dx).
class Plane {
 public:
  Plane(const opj_image_t& image, const opj_image_comp_t& c, std::uint32_t width, std::uint32_t height)
      : m_data(c.data), m_stride(c.w), m_columns(width), m_rows(height) {
    for (std::uint32_t j = 0; j < width; ++j) m_columns[j] = Index(image.x0 + j, c.dx, c.x0, c.w);
    for (std::uint32_t i = 0; i < height; ++i) m_rows[i] = Index(image.y0 + i, c.dy, c.y0, c.h);
    // Signed samples are centred on zero; moving them up by half the range makes all of them
    // unsigned (the inverse of the DC level shift of G.1.2).
    m_offset = c.sgnd ? std::int64_t{1} << (c.prec - 1) : 0;
    m_max = (std::int64_t{1} << c.prec) - 1;
  }

  // The sample at grid pixel (x, y) of the picture, scaled to eight bits.
  std::uint8_t At(std::uint32_t x, std::uint32_t y) const {
    std::int64_t v = std::int64_t{m_data[std::size_t{m_rows[y]} * m_stride + m_columns[x]]} + m_offset;
    if (v < 0) v = 0;
    if (v > m_max) v = m_max;
    if (m_max == 255) return static_cast<std::uint8_t>(v);
    return static_cast<std::uint8_t>((v * 255 + m_max / 2) / m_max);
  }

  // The samples of a full-size plane, row after row.
  const OPJ_INT32* Data() const { return m_data; }

  // Gives the memory of rows [first, last) of a full-size plane back to the system, page by page
  // where a page lies wholly inside them: the threads that converted the rows free them side by
  // side, instead of the one thread that frees the image after them. The rows read as zero
  // afterwards.
  void DropRows(std::uint32_t first, std::uint32_t last) const {
    static const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto begin = reinterpret_cast<std::uintptr_t>(m_data + std::size_t{first} * m_stride);
    const auto end = reinterpret_cast<std::uintptr_t>(m_data + std::size_t{last} * m_stride);
    const std::uintptr_t from = (begin + page - 1) / page * page;
    const std::uintptr_t to = end / page * page;
    if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
  }

 private:
  static std::uint32_t Index(std::uint64_t gridPos, std::uint32_t step, std::uint32_t first, std::uint32_t count) {
    const std::int64_t n = static_cast<std::int64_t>(gridPos / step) - first;
    if (n < 0) return 0;
    if (n >= count) return count - 1;
    return static_cast<std::uint32_t>(n);
  }

  OPJ_INT32* m_data;
  std::uint32_t m_stride;
  std::vector<std::uint32_t> m_columns;
  std::vector<std::uint32_t> m_rows;
  std::int64_t m_offset = 0;
  std::int64_t m_max = 255;
};

std::uint8_t Clamp8(double v) {
  if (v <= 0.0) return 0;
  if (v >= 255.0) return 255;
  return static_cast<std::uint8_t>(std::lround(v));
}

enum class Colours { Grey, Rgb, Ycc };

// YCbCr is a declared sYCC colour space, or (as OpenJPEG's own tools take it) a bare code
// stream of three components whose second and third are sampled more coarsely than the first:
// RGB is never subsampled that way.
bool LooksLikeYcc(const opj_image_t& image, const std::vector<std::uint32_t>& colour) {
  if (image.color_space == OPJ_CLRSPC_SYCC) return true;
  if (image.color_space != OPJ_CLRSPC_UNSPECIFIED && image.color_space != OPJ_CLRSPC_UNKNOWN) return false;
  if (image.numcomps != 3) return false;
  const opj_image_comp_t& y = image.comps[colour[0]];
  for (int k = 1; k <= 2; ++k) {
    const opj_image_comp_t& c = image.comps[colour[k]];
    if (c.dx > y.dx || c.dy > y.dy) return true;
  }
  return false;
}

bool ImageUsable(const opj_image_t& image) {
  if (image.x1 <= image.x0 || image.y1 <= image.y0 || image.numcomps == 0 || !image.comps) return false;
  const std::uint32_t width = image.x1 - image.x0;
  const std::uint32_t height = image.y1 - image.y0;
  if (!DimensionsAllowed(width, height)) return false;
  for (std::uint32_t i = 0; i < image.numcomps; ++i) {
    const opj_image_comp_t& c = image.comps[i];
    if (!ComponentUsable(c) || !c.data || c.w == 0 || c.h == 0) return false;
  }

  return true;
}

// What of a decoded image makes the picture, and how.
struct PictureLayout {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  Colours kind = Colours::Grey;
  std::uint32_t channels = 1;
  std::vector<Plane> planes;
  // Every plane full-size, 8-bit and unsigned: a sample is the plane's value, clamped.
  bool plain = false;
};

bool LayoutOf(const opj_image_t& image, PictureLayout& layout) {
  if (!ImageUsable(image)) return false;
  const std::uint32_t width = image.x1 - image.x0;
  const std::uint32_t height = image.y1 - image.y0;
  // Opacity channels (a JP2 cdef box, I.5.3.6) are left out.
  std::vector<std::uint32_t> colour;
  for (std::uint32_t i = 0; i < image.numcomps; ++i) {
    if (image.comps[i].alpha == 0) colour.push_back(i);
  }
  if (colour.empty()) colour.push_back(0);

  Colours kind = Colours::Grey;
  if (colour.size() >= 3) kind = LooksLikeYcc(image, colour) ? Colours::Ycc : Colours::Rgb;
  const std::size_t used = kind == Colours::Grey ? 1 : 3;
  layout.width = width;
  layout.height = height;
  layout.kind = kind;
  layout.channels = kind == Colours::Grey ? 1 : 3;
  layout.planes.reserve(used);
  layout.plain = kind != Colours::Ycc;
  for (std::size_t k = 0; k < used; ++k) {
    const opj_image_comp_t& c = image.comps[colour[k]];
    layout.planes.emplace_back(image, c, width, height);
    layout.plain = layout.plain && c.dx == 1 && c.dy == 1 && c.x0 == image.x0 && c.y0 == image.y0 && c.w == width &&
                   c.h == height && c.prec == 8 && c.sgnd == 0;
  }
  return true;
}

// Row y of the picture: samples interleaved, as the raster holds them.
void PictureRow(const PictureLayout& layout, std::uint32_t y, std::uint8_t* out) {
  const std::vector<Plane>& planes = layout.planes;
  const Colours kind = layout.kind;
  for (std::uint32_t x = 0; x < layout.width; ++x) {
    switch (kind) {
      case Colours::Grey:
        out[x] = planes[0].At(x, y);
        break;
      case Colours::Rgb:
        out[3 * x] = planes[0].At(x, y);
        out[3 * x + 1] = planes[1].At(x, y);
        out[3 * x + 2] = planes[2].At(x, y);
        break;
      case Colours::Ycc: {
        // Full-range YCbCr to RGB (ITU-T T.871, clause 7).
        const double luma = planes[0].At(x, y);
        const double cb = planes[1].At(x, y) - 128.0;
        const double cr = planes[2].At(x, y) - 128.0;
        out[3 * x] = Clamp8(luma + 1.402 * cr);
        out[3 * x + 1] = Clamp8(luma - 0.344136 * cb - 0.714136 * cr);
        out[3 * x + 2] = Clamp8(luma + 1.772 * cb);
        break;
      }
    }
  }
}

bool ImageToRaster(const opj_image_t& image, Raster& raster) {
  PictureLayout layout;
  if (!LayoutOf(image, layout)) return false;
  raster.width = layout.width;
  raster.height = layout.height;
  raster.channels = layout.channels;
  raster.samples.assign(std::size_t{layout.width} * layout.height * layout.channels, 0);
  for (std::uint32_t y = 0; y < layout.height; ++y) PictureRow(layout, y, raster.Row(y));
  return true;
}

std::uint8_t Clamp255(OPJ_INT32 v) { return static_cast<std::uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// Row y of a plain picture straight into its stored BMP row (blue, green, red; padding cleared).
void PlainStoredRow(const PictureLayout& layout, std::uint32_t y, std::uint8_t* stored) {
  const std::uint32_t w = layout.width;
  const std::size_t at = std::size_t{y} * w;
  if (layout.channels == 1) {
    const OPJ_INT32* grey = layout.planes[0].Data() + at;
    for (std::uint32_t x = 0; x < w; ++x) stored[x] = Clamp255(grey[x]);
  } else {
    const OPJ_INT32* r = layout.planes[0].Data() + at;
    const OPJ_INT32* g = layout.planes[1].Data() + at;
    const OPJ_INT32* b = layout.planes[2].Data() + at;
    for (std::uint32_t x = 0; x < w; ++x) {
      stored[3 * x] = Clamp255(b[x]);
      stored[3 * x + 1] = Clamp255(g[x]);
      stored[3 * x + 2] = Clamp255(r[x]);
    }
  }
  const std::uint64_t used = std::uint64_t{w} * layout.channels;
  std::memset(stored + used, 0, static_cast<std::size_t>(BuiltBmpStride(w, layout.channels) - used));
}

// The least of the file a converting thread takes: below it a thread costs more than it saves.
constexpr std::uint64_t kMinPartBytes = std::uint64_t{4} << 20;
// The least of a plane a converting thread gives back as it goes; smaller ones are left to the
// image's own release.
constexpr std::uint64_t kMinDropBytes = std::uint64_t{2} << 20;

// The BMP file of the image, written where place puts it. With dropPlanes the planes' rows are
// given back as they are converted (the image is of no further use then).
bool ImageToBmp(const opj_image_t& image, int threads, const BmpPlace& place, bool dropPlanes) {
  PictureLayout layout;
  if (!LayoutOf(image, layout)) return false;
  const std::uint32_t w = layout.width;
  const std::uint32_t h = layout.height;
  const std::uint64_t bytes = BuiltBmpBytes(w, h, layout.channels);
  if (bytes == 0 || bytes > SIZE_MAX) {
    Fail(VELQUIN_SIZE_LIMIT);
    return false;
  }
  std::uint8_t* const file = place(static_cast<std::size_t>(bytes));
  if (!file) return false;
  PutBuiltBmpHead(file, w, h, layout.channels);
  std::uint8_t* rows = file + BuiltBmpPixelPos(layout.channels);
  const std::uint64_t stride = BuiltBmpStride(w, layout.channels);
  std::uint64_t parts = threads > 0 ? static_cast<std::uint64_t>(threads)
                                    : std::min<std::uint64_t>(static_cast<std::uint64_t>(WorkerCount()),
                                                              std::max<std::uint64_t>(1, bytes / kMinPartBytes));
  parts = std::min<std::uint64_t>(parts, h);
  // Only a full-size plane's rows are the picture's rows, each converted once.
  const bool drop = dropPlanes && layout.plain && std::uint64_t{w} * h * sizeof(OPJ_INT32) / parts >= kMinDropBytes;
  // Every row lands in its own place, so the file does not depend on the parts.
  return RunParts(parts, [&](std::uint64_t part) {
    const auto first = static_cast<std::uint32_t>(h * part / parts);
    const auto last = static_cast<std::uint32_t>(h * (part + 1) / parts);
    std::vector<std::uint8_t> samples(layout.plain ? 0 : std::size_t{w} * layout.channels);
    for (std::uint32_t y = first; y < last; ++y) {
      std::uint8_t* stored = rows + stride * (h - 1 - y);  // bottom-up
      if (layout.plain) {
        PlainStoredRow(layout, y, stored);
      } else {
        PictureRow(layout, y, samples.data());
        PutBuiltBmpRow(samples.data(), w, layout.channels, stored);
      }
    }
    if (drop) {
      for (const Plane& plane : layout.planes) plane.DropRows(first, last);
    }
    return true;
  });
}

}  // namespace

// The decoded image of the file at path; null (its failure recorded) where it cannot be decoded.
ImagePtr DecodeImage(const std::string& path) {
  J2kForm form;
  if (!SniffForm(path, form)) return nullptr;
  CodecPtr codec(opj_create_decompress(form == J2kForm::Jp2File ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K));
  CodecMessages messages;
  const auto openJpegFailed = [&messages] {
    Fail(VELQUIN_OPENJPEG, 0, messages.errors);
    return ImagePtr();
  };
  if (!codec) return openJpegFailed();
  opj_dparameters_t parameters;
  opj_set_default_decoder_parameters(&parameters);
  if (!opj_setup_decoder(codec.get(), &parameters)) return openJpegFailed();
  PrepareCodec(codec.get(), messages);

  errno = 0;
  StreamPtr stream(opj_stream_create_default_file_stream(path.c_str(), OPJ_STREAM_READ));
  if (!stream) {
    Fail(VELQUIN_CANNOT_READ, errno);
    return nullptr;
  }
  opj_image_t* header = nullptr;
  const bool headerRead = opj_read_header(stream.get(), codec.get(), &header);
  ImagePtr image(header);
  if (!headerRead || !image) return openJpegFailed();
  if (!HeaderAcceptable(*image)) {
    Fail(VELQUIN_PIXEL_LIMIT);
    return nullptr;
  }
  if (!opj_decode(codec.get(), stream.get(), image.get())) return openJpegFailed();
  if (!opj_end_decompress(codec.get(), stream.get())) return openJpegFailed();
  return image;
}

bool DecodeJpeg2000(const std::string& path, Raster& raster) {
  const ImagePtr image = DecodeImage(path);
  return image && ImageToRaster(*image, raster);
}

bool DecodeJpeg2000(const std::string& path, const BmpPlace& place, int threads) {
  const ImagePtr image = DecodeImage(path);
  return image && ImageToBmp(*image, threads, place, true);
}

bool DecodeJpeg2000(const std::string& path, BmpBytes& bmp, int threads) {
  const BmpPlace inBlock = [&bmp](std::size_t size) -> std::uint8_t* {
    bmp.data = MakeThreadFilledBlock<std::uint8_t>(size);
    if (!bmp.data) {
      Fail(VELQUIN_NO_MEMORY);
      return nullptr;
    }
    bmp.size = size;
    return bmp.data.get();
  };
  return DecodeJpeg2000(path, inBlock, threads);
}

}  // namespace velquin
