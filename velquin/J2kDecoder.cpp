// JPEG 2000 decoding (ITU-T T.800): OpenJPEG decodes the components; turning them into an
// 8-bit grey or RGB picture on the full reference grid is done here.
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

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
    ReleaseWholePages(m_data + std::size_t{first} * m_stride, std::size_t{last - first} * m_stride * sizeof(OPJ_INT32));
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

// A decoder that has read the main header of the file at path.
struct OpenedDecoder {
  J2kForm form = J2kForm::CodeStream;
  CodecMessages messages;  // outlives the codec, which writes into it
  CodecPtr codec;
  StreamPtr stream;
  ImagePtr image;  // the header's picture: no samples yet
};

// Opens the file at path and reads its main header with OpenJPEG on `threads` worker threads
// (0: the call's count); false, the failure recorded, where that fails or the picture is refused.
bool OpenDecoder(const std::string& path, int threads, OpenedDecoder& decoder) {
  if (!SniffForm(path, decoder.form)) return false;
  decoder.codec.reset(opj_create_decompress(decoder.form == J2kForm::Jp2File ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K));
  const auto openJpegFailed = [&decoder] {
    Fail(VELQUIN_OPENJPEG, 0, decoder.messages.errors);
    return false;
  };
  if (!decoder.codec) return openJpegFailed();
  opj_dparameters_t parameters;
  opj_set_default_decoder_parameters(&parameters);
  if (!opj_setup_decoder(decoder.codec.get(), &parameters)) return openJpegFailed();
  if (threads > 0) {
    PrepareCodec(decoder.codec.get(), decoder.messages, threads);
  } else {
    PrepareCodec(decoder.codec.get(), decoder.messages);
  }

  errno = 0;
  decoder.stream.reset(opj_stream_create_default_file_stream(path.c_str(), OPJ_STREAM_READ));
  if (!decoder.stream) {
    Fail(VELQUIN_CANNOT_READ, errno);
    return false;
  }
  opj_image_t* header = nullptr;
  const bool headerRead = opj_read_header(decoder.stream.get(), decoder.codec.get(), &header);
  decoder.image.reset(header);
  if (!headerRead || !decoder.image) return openJpegFailed();
  if (!HeaderAcceptable(*decoder.image)) {
    Fail(VELQUIN_PIXEL_LIMIT);
    return false;
  }
  return true;
}

// Decodes what the opened decoder's window holds (the whole picture unless one was set).
ImagePtr FinishDecode(OpenedDecoder& decoder) {
  if (!opj_decode(decoder.codec.get(), decoder.stream.get(), decoder.image.get()) ||
      !opj_end_decompress(decoder.codec.get(), decoder.stream.get())) {
    Fail(VELQUIN_OPENJPEG, 0, decoder.messages.errors);
    return nullptr;
  }
  return std::move(decoder.image);
}

// Large pictures are decoded in bands of rows, each band by a codec of its own, all at once. OpenJPEG 2.5 runs the last
// steps of a tile (the colour transform and the DC level shift) on one thread; on many CPUs that was a third of an
// open. A band is its codec's decoding window (opj_set_decode_area), whose samples OpenJPEG decodes as they are in the
// whole picture. Each band's rows are converted into the file as soon as its codec is done, beside the others.
// OpenJPEG's window decoding holds about four times the planes of a whole decode, at once in
// every band: bands are taken only where that is at most a quarter of the machine's memory. From
// three threads: two bands on two CPUs took as long as the whole decode (1.07 s against 1.09 s
// at 48 MP), for twice the memory.
constexpr std::uint64_t kMinBandPixels = std::uint64_t{1} << 19;
constexpr std::uint32_t kMinBandRows = 64;
constexpr int kMinBandThreads = 3;
constexpr std::uint64_t kBandMemoryPerSample = 4 * sizeof(OPJ_INT32);

// Where the file of a decode is written: place is asked once, by the first band done or by the
// whole decode, and its answer is kept for the decode that may follow a failed band.
class PlaceOnce {
 public:
  explicit PlaceOnce(const BmpPlace& place) : m_place(place) {}
  std::uint8_t* operator()(std::size_t size) {
    const std::lock_guard<std::mutex> hold(m_lock);
    if (m_file) return size == m_size ? m_file : nullptr;
    m_file = m_place(size);
    m_size = size;
    return m_file;
  }
  // The file placed and its size (null and 0 before).
  std::uint8_t* File() {
    const std::lock_guard<std::mutex> hold(m_lock);
    return m_file;
  }
  std::size_t Size() {
    const std::lock_guard<std::mutex> hold(m_lock);
    return m_file ? m_size : 0;
  }

 private:
  const BmpPlace& m_place;
  std::mutex m_lock;
  std::uint8_t* m_file = nullptr;
  std::size_t m_size = 0;
};

// Row y of a decoded picture as the file stores it (blue, green, red; padding cleared); samples
// is the room a row takes where it is not plain.
void PutStoredRow(const PictureLayout& layout, std::uint32_t y, std::uint8_t* stored,
                  std::vector<std::uint8_t>& samples) {
  if (layout.plain) {
    PlainStoredRow(layout, y, stored);
    return;
  }
  samples.resize(std::size_t{layout.width} * layout.channels);
  PictureRow(layout, y, samples.data());
  PutBuiltBmpRow(samples.data(), layout.width, layout.channels, stored);
}

// The most of the file a band hands a writer at once: its rows are made in a buffer this large,
// which stays in the cache, instead of in a block the size of the file.
constexpr std::uint64_t kWritePieceBytes = std::uint64_t{1} << 20;

// The file decoded in `bands` bands, each band's rows converted as soon as its codec is done:
// handed to writer piece by piece where there is one, else into the place. False where any band
// could not be decoded or converted (the band's failure is not recorded: the whole decode that
// follows reports what is wrong).
bool DecodeInBands(const std::string& path, const opj_image_t& header, std::uint32_t bands, int threads,
                   PlaceOnce& place, const BmpWriter& writer) {
  const std::uint32_t x0 = header.x0, y0 = header.y0;
  const std::uint32_t width = header.x1 - header.x0, height = header.y1 - header.y0;
  std::once_flag shaped;
  std::uint8_t* file = nullptr;  // the place's file, where there is no writer
  std::uint32_t channels = 0;
  const auto decodeBand = [&](std::uint64_t band) {
    const auto first = static_cast<std::uint32_t>(std::uint64_t{height} * band / bands);
    const auto last = static_cast<std::uint32_t>(std::uint64_t{height} * (band + 1) / bands);
    // The threads are shared out between the bands' codecs: one each where there are as many
    // bands as threads (a band's codec runs its inverse wavelet on one thread, so on 3 CPUs one
    // band a thread took 266 ms and two bands of two threads 351 ms at 12 MP).
    const auto share =
        static_cast<int>(std::uint64_t(threads) * (band + 1) / bands - std::uint64_t(threads) * band / bands);
    OpenedDecoder decoder;
    if (!OpenDecoder(path, std::max(share, 1), decoder)) return false;
    const opj_image_t& own = *decoder.image;
    if (own.x0 != header.x0 || own.y0 != header.y0 || own.x1 != header.x1 || own.y1 != header.y1) return false;
    if (!opj_set_decode_area(decoder.codec.get(), decoder.image.get(), static_cast<OPJ_INT32>(x0),
                             static_cast<OPJ_INT32>(y0 + first), static_cast<OPJ_INT32>(x0 + width),
                             static_cast<OPJ_INT32>(y0 + last))) {
      return false;
    }
    const ImagePtr image = FinishDecode(decoder);
    PictureLayout layout;
    if (!image || !LayoutOf(*image, layout) || layout.width != width || layout.height != last - first) return false;
    // The first band done says the file's form (every band must agree), and makes it in the place
    // where nothing else takes it.
    std::call_once(shaped, [&] {
      const std::uint64_t bytes = BuiltBmpBytes(width, height, layout.channels);
      if (bytes == 0 || bytes > SIZE_MAX) return;
      if (!writer) {
        file = place(static_cast<std::size_t>(bytes));
        if (!file) return;
        PutBuiltBmpHead(file, width, height, layout.channels);
      }
      channels = layout.channels;
    });
    if (channels == 0 || layout.channels != channels) return false;
    const std::uint64_t pos = BuiltBmpPixelPos(channels);
    const std::uint64_t stride = BuiltBmpStride(width, channels);
    std::vector<std::uint8_t> samples;
    if (!writer) {
      for (std::uint32_t y = 0; y < layout.height; ++y) {
        PutStoredRow(layout, y, file + pos + stride * (height - 1 - (first + y)), samples);  // bottom-up
      }
      return true;
    }
    // Rows [a, b) of the band go out together, the lowest in the file (the band's last) first.
    const auto piece = static_cast<std::uint32_t>(std::max<std::uint64_t>(1, kWritePieceBytes / stride));
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(stride * std::min(piece, layout.height)));
    for (std::uint32_t a = 0; a < layout.height; a += piece) {
      const std::uint32_t b = std::min(layout.height, a + piece);
      for (std::uint32_t y = a; y < b; ++y) PutStoredRow(layout, y, buffer.data() + stride * (b - 1 - y), samples);
      if (!writer(pos + stride * (height - (first + b)), buffer.data(), static_cast<std::size_t>(stride * (b - a)))) {
        return false;
      }
    }
    return true;
  };
  const bool decoded = RunParts(bands, [&](std::uint64_t band) {
    const bool done = decodeBand(band);
    // The band's codec is gone: what it held goes back to the system now, on every band's thread
    // side by side, not page by page on one thread when the process ends (at 48 MP, 2 GB that
    // took 0.2 s to free at the exit).
    ::malloc_trim(0);
    return done;
  });
  if (!decoded || !writer) return decoded;
  std::vector<std::uint8_t> head(static_cast<std::size_t>(BuiltBmpPixelPos(channels)));
  PutBuiltBmpHead(head.data(), width, height, channels);
  return writer(0, head.data(), head.size());
}

bool OnTheFullGrid(const opj_image_t& header) {
  for (std::uint32_t i = 0; i < header.numcomps; ++i) {
    if (header.comps[i].dx != 1 || header.comps[i].dy != 1) return false;
  }
  return true;
}

std::atomic<bool> g_bandDecoding{false};

}  // namespace

std::uint32_t DecoderBands(std::uint32_t width, std::uint32_t height, std::uint32_t components, int threads,
                           std::uint64_t memoryBytes) {
  const std::uint64_t pixels = std::uint64_t{width} * height;
  if (threads < kMinBandThreads || pixels * components * kBandMemoryPerSample > memoryBytes / 4) return 1;
  const std::uint64_t bands =
      std::min<std::uint64_t>({static_cast<std::uint64_t>(threads), pixels / kMinBandPixels, height / kMinBandRows});
  return bands >= 2 ? static_cast<std::uint32_t>(bands) : 1;
}

void SetBandDecoding(bool enabled) { g_bandDecoding.store(enabled); }

std::uint64_t MachineMemoryBytes() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long page = ::sysconf(_SC_PAGESIZE);
  return pages > 0 && page > 0 ? static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page) : 0;
}

// The decoded image of the file at path; null (its failure recorded) where it cannot be decoded.
ImagePtr DecodeImage(const std::string& path) {
  OpenedDecoder decoder;
  if (!OpenDecoder(path, 0, decoder)) return nullptr;
  return FinishDecode(decoder);
}

bool DecodeJpeg2000(const std::string& path, Raster& raster) {
  const ImagePtr image = DecodeImage(path);
  return image && ImageToRaster(*image, raster);
}

namespace {

// The file decoded by an opened decoder, or in bands by codecs of their own; after a failed band
// the opened decoder, which has decoded nothing yet, decodes the whole picture.
bool DecodeOpened(const std::string& path, OpenedDecoder& decoder, const BmpPlace& place, int threads,
                  std::uint32_t bands, const BmpWriter& writer) {
  const opj_image_t& header = *decoder.image;
  PlaceOnce once(place);
  bands = std::min(bands, header.y1 - header.y0);  // no band without rows
  // Bands need every component on the full grid, so that a band's rows are its samples' rows.
  if (bands >= 2 && OnTheFullGrid(header)) {
    if (DecodeInBands(path, header, bands, threads > 0 ? threads : WorkerCount(), once, writer)) return true;
    TakeFailure();  // what the band on this thread met; the whole decode tells its own
  }
  const ImagePtr image = FinishDecode(decoder);
  const BmpPlace kept = [&once](std::size_t size) { return once(size); };
  if (!image || !ImageToBmp(*image, threads, kept, true)) return false;
  return !writer || writer(0, once.File(), once.Size());
}

}  // namespace

bool DecodeJpeg2000(const std::string& path, const BmpPlace& place, const BmpWriter& writer, int threads) {
  OpenedDecoder decoder;
  if (!OpenDecoder(path, 0, decoder)) return false;
  const opj_image_t& header = *decoder.image;
  const std::uint32_t bands = !g_bandDecoding.load()
                                  ? 1
                                  : DecoderBands(header.x1 - header.x0, header.y1 - header.y0, header.numcomps,
                                                 threads > 0 ? threads : WorkerCount(), MachineMemoryBytes());
  return DecodeOpened(path, decoder, place, threads, bands, writer);
}

bool DecodeJpeg2000(const std::string& path, const BmpPlace& place, int threads) {
  return DecodeJpeg2000(path, place, BmpWriter(), threads);
}

bool DecodeJpeg2000(const std::string& path, const BmpPlace& place, int threads, std::uint32_t bands,
                    const BmpWriter& writer) {
  OpenedDecoder decoder;
  return OpenDecoder(path, 0, decoder) && DecodeOpened(path, decoder, place, threads, bands, writer);
}

BmpPlace PlaceInBlock(BmpBytes& bmp) {
  return [&bmp](std::size_t size) -> std::uint8_t* {
    bmp.data = MakeThreadFilledBlock<std::uint8_t>(size);
    if (!bmp.data) {
      Fail(VELQUIN_NO_MEMORY);
      return nullptr;
    }
    bmp.size = size;
    return bmp.data.get();
  };
}

bool DecodeJpeg2000(const std::string& path, BmpBytes& bmp, int threads) {
  return DecodeJpeg2000(path, PlaceInBlock(bmp), threads);
}

}  // namespace velquin
