// JPEG 2000 encoding (ITU-T T.800) of an 8-bit grey or RGB picture with OpenJPEG.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "Failure.h"
#include "J2kCodec.h"
#include "Opj.h"
#include "OutputFile.h"
#include "Parts.h"
#include "platform/ByteOrder.h"
#include "platform/LargeBlock.h"

namespace velquin {

namespace {

// Wavelet levels as OpenJPEG's encoder sets them by default (five decompositions), fewer for
// small pictures: each level halves the lowest band, which must keep at least one sample.
int ResolutionsFor(std::uint32_t width, std::uint32_t height) {
  const std::uint32_t side = width < height ? width : height;
  int resolutions = 1;
  while (resolutions < 6 && (std::uint32_t{1} << resolutions) <= side) ++resolutions;
  return resolutions;
}

OPJ_SIZE_T WriteToFile(void* buffer, OPJ_SIZE_T count, void* user) {
  errno = 0;
  if (static_cast<OutputFile*>(user)->Write(buffer, count)) return count;
  FailWrite(errno);
  return static_cast<OPJ_SIZE_T>(-1);
}
OPJ_OFF_T SkipInFile(OPJ_OFF_T delta, void* user) {
  return static_cast<OutputFile*>(user)->Skip(delta) >= 0 ? delta : -1;
}
OPJ_BOOL SeekInFile(OPJ_OFF_T offset, void* user) {
  return static_cast<OutputFile*>(user)->Seek(offset) ? OPJ_TRUE : OPJ_FALSE;
}

constexpr OPJ_SIZE_T kStreamBufferBytes = OPJ_SIZE_T{1} << 20;

// A code stream or JP2 file made in memory, for a tile that is put into the file afterwards.
class MemorySink {
 public:
  void Reserve(std::size_t bytes) { m_bytes.reserve(bytes); }
  void Write(const void* data, std::size_t count) {
    if (m_at + count > m_bytes.size()) m_bytes.resize(m_at + count);
    std::memcpy(m_bytes.data() + m_at, data, count);
    m_at += count;
  }
  void Seek(std::size_t offset) {
    if (offset > m_bytes.size()) m_bytes.resize(offset);
    m_at = offset;
  }
  // A space left for a box header written later (skipped bytes read as zero).
  bool Skip(OPJ_OFF_T delta) {
    if (delta < 0 && static_cast<std::size_t>(-delta) > m_at) return false;
    Seek(m_at + static_cast<std::size_t>(delta));
    return true;
  }
  std::vector<std::uint8_t>& Bytes() { return m_bytes; }

 private:
  std::vector<std::uint8_t> m_bytes;
  std::size_t m_at = 0;
};

OPJ_SIZE_T WriteToMemory(void* buffer, OPJ_SIZE_T count, void* user) {
  static_cast<MemorySink*>(user)->Write(buffer, count);
  return count;
}
OPJ_OFF_T SkipInMemory(OPJ_OFF_T delta, void* user) { return static_cast<MemorySink*>(user)->Skip(delta) ? delta : -1; }
OPJ_BOOL SeekInMemory(OPJ_OFF_T offset, void* user) {
  if (offset < 0) return OPJ_FALSE;
  static_cast<MemorySink*>(user)->Seek(static_cast<std::size_t>(offset));
  return OPJ_TRUE;
}

// The coding parameters of every file we write: one quality layer at the ratio (1: lossless),
// the component transform for colour, and OpenJPEG's default wavelet levels for the whole
// picture's size (each tile of a tiled picture takes those of the whole).
opj_cparameters_t EncoderParameters(std::uint32_t width, std::uint32_t height, std::uint32_t channels, int ratio) {
  opj_cparameters_t parameters;
  opj_set_default_encoder_parameters(&parameters);
  parameters.tcp_numlayers = 1;
  parameters.cp_disto_alloc = 1;
  if (ratio == 1) {
    parameters.tcp_rates[0] = 0;  // no truncation: lossless with the 5/3 wavelet (Annex F)
    parameters.irreversible = 0;
  } else {
    parameters.tcp_rates[0] = static_cast<float>(ratio);
    parameters.irreversible = 1;  // the 9/7 wavelet
  }
  // The reversible or irreversible component transform of Annex G.2 and G.3.
  parameters.tcp_mct = channels == 3 ? 1 : 0;
  parameters.numresolution = ResolutionsFor(width, height);
  return parameters;
}

// Pictures this large are coded as stripes of rows, one tile each, each by a codec of its own at
// the same time: OpenJPEG runs a tile's rate search, packet coding and colour transform on one
// thread, and the codecs overlap them. At the same size the tiles cost 0.005-0.02 dB against a
// single tile (photographs: 12 megapixels in two tiles, 48 in four, ratios 20 and 50).
constexpr std::uint64_t kMinTiledPixels = std::uint64_t{1} << 23;
constexpr std::uint32_t kMinTiledRows = 512;
constexpr std::uint64_t kMaxTiles = 4;

constexpr std::uint16_t kSoc = 0xFF4F, kSiz = 0xFF51, kSot = 0xFF90, kEoc = 0xFFD9;

// A code stream as OpenJPEG wrote it: [0, tiles) the main header, [tiles, size - 2) the tile-parts,
// then EOC. False where it is not laid out so.
bool SplitCodeStream(const std::uint8_t* cs, std::size_t size, std::size_t& tiles) {
  if (size < 6 || ReadBe16(cs) != kSoc || ReadBe16(cs + 2) != kSiz || ReadBe16(cs + size - 2) != kEoc) return false;
  std::size_t at = 2;
  while (at + 4 <= size - 2 && ReadBe16(cs + at) != kSot) {
    if (cs[at] != 0xFF) return false;
    at += 2 + ReadBe16(cs + at + 2);
  }
  tiles = at;
  return at + 12 <= size - 2;
}

// Every tile-part of the stretch numbered as tile `index` (A.4.2: Isot); false where the
// tile-parts do not fill it exactly.
bool NumberTileParts(std::uint8_t* parts, std::size_t size, std::uint32_t index) {
  std::size_t at = 0;
  while (at < size) {
    if (at + 12 > size || ReadBe16(parts + at) != kSot) return false;
    WriteBe16(parts + at + 4, index);
    const std::uint32_t length = ReadBe32(parts + at + 6);
    if (length == 0) return true;  // the last tile-part, up to EOC
    if (length < 12 || length > size - at) return false;
    at += length;
  }
  return true;
}

// The JP2 file's image header box (ihdr, I.5.3.1) and its contiguous code stream box (jp2c);
// offsets of their contents. False where the file is not laid out so.
bool FindJp2Boxes(const std::vector<std::uint8_t>& file, std::size_t& ihdr, std::size_t& jp2c) {
  ihdr = jp2c = 0;
  std::size_t at = 0;
  while (at + 8 <= file.size()) {
    const std::uint32_t length = ReadBe32(file.data() + at);
    const std::uint32_t type = ReadBe32(file.data() + at + 4);
    if (type == 0x6A703263) {  // 'jp2c', the last box
      jp2c = at + 8;
      return length == file.size() - at && ihdr != 0;
    }
    if (length < 8 || length > file.size() - at) return false;
    if (type == 0x6A703268) {  // 'jp2h': ihdr comes first inside it
      if (length < 8 + 22 || ReadBe32(file.data() + at + 12) != 0x69686472) return false;
      ihdr = at + 16;
    }
    at += length;
  }
  return false;
}

}  // namespace

std::vector<std::uint32_t> EncoderTileRows(std::uint32_t width, std::uint32_t height, int ratio) {
  const std::uint64_t pixels = std::uint64_t{width} * height;
  if (ratio <= 1 || pixels < kMinTiledPixels || height < kMinTiledRows) return {0};
  // One more stripe for every 8 megapixels, up to four, of equal height on a multiple of 32 rows
  // (so that a boundary falls between samples at every wavelet level) and at least 256 rows.
  // (The last stripe then keeps at least 190 rows.)
  const std::uint64_t stripes = std::min<std::uint64_t>({pixels / kMinTiledPixels + 1, kMaxTiles, height / 256});
  const std::uint32_t rows = static_cast<std::uint32_t>((height + stripes - 1) / stripes + 31) / 32 * 32;
  std::vector<std::uint32_t> starts;
  for (std::uint32_t y = 0; y < height; y += rows) starts.push_back(y);
  return starts;
}

ImagePtr NewEncoderImage(std::uint32_t width, std::uint32_t height, std::uint32_t channels) {
  return NewEncoderImage(width, 0, height, channels);
}

ImagePtr NewEncoderImage(std::uint32_t width, std::uint32_t firstRow, std::uint32_t endRow, std::uint32_t channels) {
  const std::uint32_t height = endRow - firstRow;
  if (channels != 1 && channels != 3) {
    Fail(VELQUIN_NOT_BMP);
    return nullptr;
  }
  if (!DimensionsAllowed(width, height)) {
    Fail(VELQUIN_PIXEL_LIMIT);
    return nullptr;
  }
  opj_image_cmptparm_t components[3] = {};
  for (std::uint32_t c = 0; c < channels; ++c) {
    components[c].dx = 1;
    components[c].dy = 1;
    components[c].w = width;
    components[c].h = height;
    components[c].y0 = firstRow;
    components[c].prec = 8;
    components[c].sgnd = 0;
  }
  // opj_image_create would clear every sample just before the caller sets it; the planes are
  // taken from OpenJPEG's own allocator so that it can free them.
  ImagePtr image(opj_image_tile_create(channels, components, channels == 1 ? OPJ_CLRSPC_GRAY : OPJ_CLRSPC_SRGB));
  if (!image) {
    Fail(VELQUIN_NO_MEMORY);
    return nullptr;
  }
  image->x0 = 0;
  image->y0 = firstRow;
  image->x1 = width;
  image->y1 = endRow;
  const std::size_t bytes = std::size_t{width} * height * sizeof(OPJ_INT32);
  for (std::uint32_t c = 0; c < channels; ++c) {
    void* plane = opj_image_data_alloc(bytes);
    if (!plane) {
      Fail(VELQUIN_NO_MEMORY);
      return nullptr;
    }
    FaultInLargeRange(plane, bytes);  // huge pages while they come quickly (platform/LargeBlock.h)
    image->comps[c].data = static_cast<OPJ_INT32*>(plane);
  }
  return image;
}

bool EncodeJpeg2000(const Raster& raster, J2kForm form, int ratio, const std::string& path) {
  const std::uint32_t n = raster.channels;
  if (raster.samples.size() != std::size_t{raster.width} * raster.height * n) return false;
  ImagePtr image = NewEncoderImage(raster.width, raster.height, n);
  if (!image) return false;
  const std::size_t pixels = std::size_t{raster.width} * raster.height;
  for (std::uint32_t c = 0; c < n; ++c) {
    OPJ_INT32* plane = image->comps[c].data;
    for (std::size_t i = 0; i < pixels; ++i) plane[i] = raster.samples[i * n + c];
  }
  return EncodeJpeg2000(std::move(image), form, ratio, path);
}

bool EncodeJpeg2000(ImagePtr image, J2kForm form, int ratio, const std::string& path) {
  if (ratio < 1 || ratio > 300 || !image) return false;
  const std::uint32_t n = image->numcomps;
  const std::uint32_t width = image->x1 - image->x0;
  const std::uint32_t height = image->y1 - image->y0;
  opj_cparameters_t parameters = EncoderParameters(width, height, n, ratio);

  CodecPtr codec(opj_create_compress(form == J2kForm::Jp2File ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K));
  CodecMessages messages;
  const auto openJpegFailed = [&messages] {
    Fail(VELQUIN_OPENJPEG, 0, messages.errors);
    return false;
  };
  if (!codec) return openJpegFailed();
  if (!opj_setup_encoder(codec.get(), &parameters, image.get())) return openJpegFailed();
  PrepareCodec(codec.get(), messages);

  OutputFile out;
  errno = 0;
  if (!out.Open(path)) {
    FailWrite(errno);
    return false;
  }
  StreamPtr stream(opj_stream_create(kStreamBufferBytes, OPJ_STREAM_WRITE));
  if (!stream) return openJpegFailed();
  opj_stream_set_user_data(stream.get(), &out, nullptr);
  opj_stream_set_write_function(stream.get(), WriteToFile);
  opj_stream_set_skip_function(stream.get(), SkipInFile);
  opj_stream_set_seek_function(stream.get(), SeekInFile);
  // A failed write raised its own reason first; OpenJPEG's error is then its consequence.
  if (!opj_start_compress(codec.get(), image.get(), stream.get())) return openJpegFailed();
  if (!opj_encode(codec.get(), stream.get())) return openJpegFailed();
  if (!opj_end_compress(codec.get(), stream.get())) return openJpegFailed();
  stream.reset();
  errno = 0;
  if (out.Commit()) return true;
  FailWrite(errno);
  return false;
}

namespace {

// One stripe coded as the single tile of a picture of its own rows, in memory, as OpenJPEG codes
// that tile inside the whole picture: the tile's place on the grid (its first row as the image's
// offset) and the whole picture's wavelet levels make the same tile-part.
bool EncodeStripe(opj_image_t* stripe, J2kForm form, const opj_cparameters_t& whole, int threads, MemorySink& sink,
                  CodecMessages& messages) {
  opj_cparameters_t parameters = whole;
  CodecPtr codec(opj_create_compress(form == J2kForm::Jp2File ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K));
  if (!codec || !opj_setup_encoder(codec.get(), &parameters, stripe)) return false;
  PrepareCodec(codec.get(), messages, threads);
  StreamPtr stream(opj_stream_create(kStreamBufferBytes, OPJ_STREAM_WRITE));
  if (!stream) return false;
  opj_stream_set_user_data(stream.get(), &sink, nullptr);
  opj_stream_set_write_function(stream.get(), WriteToMemory);
  opj_stream_set_skip_function(stream.get(), SkipInMemory);
  opj_stream_set_seek_function(stream.get(), SeekInMemory);
  return opj_start_compress(codec.get(), stripe, stream.get()) && opj_encode(codec.get(), stream.get()) &&
         opj_end_compress(codec.get(), stream.get());
}

}  // namespace

bool EncodeJpeg2000(std::vector<ImagePtr> stripes, J2kForm form, int ratio, const std::string& path) {
  if (stripes.size() == 1) return EncodeJpeg2000(std::move(stripes.front()), form, ratio, path);
  const std::size_t n = stripes.size();
  if (ratio < 1 || ratio > 300 || n == 0 || n > 0xFFFF) return false;
  for (std::size_t k = 0; k < n; ++k) {
    if (!stripes[k] || stripes[k]->x0 != 0 || stripes[k]->x1 != stripes[0]->x1 ||
        stripes[k]->y0 != (k == 0 ? 0 : stripes[k - 1]->y1)) {
      return false;
    }
  }
  const std::uint32_t width = stripes[0]->x1;
  const std::uint32_t height = stripes[n - 1]->y1;
  const std::uint32_t tileRows = stripes[0]->y1;
  const std::uint32_t channels = stripes[0]->numcomps;
  const opj_cparameters_t parameters = EncoderParameters(width, height, channels, ratio);

  // The top stripe in the requested form, the others as bare code streams; all at once, the
  // threads shared between the codecs.
  const int threads = WorkerCount();
  const int each = threads > static_cast<int>(n) ? (threads + static_cast<int>(n) - 1) / static_cast<int>(n) : 1;
  std::vector<MemorySink> sinks(n);
  std::vector<CodecMessages> messages(n);
  const std::size_t expected = std::size_t{width} * height * channels / static_cast<std::size_t>(ratio) / n;
  for (MemorySink& sink : sinks) sink.Reserve(expected + (64 << 10));
  const bool coded = RunParts(n, [&](std::uint64_t k) {
    return EncodeStripe(stripes[k].get(), k == 0 ? form : J2kForm::CodeStream, parameters, each, sinks[k], messages[k]);
  });
  if (!coded) {
    std::string errors;
    for (const CodecMessages& m : messages) errors += m.errors;
    Fail(VELQUIN_OPENJPEG, 0, errors);
    return false;
  }
  stripes.clear();  // their planes are of no further use

  // The file: the top stripe's file with the whole picture's height (SIZ, A.5.1, and the JP2 image
  // header; its tile size is the top stripe's height already), then every other stripe's
  // tile-parts numbered as its tile, then EOC.
  std::vector<std::uint8_t>& file = sinks[0].Bytes();
  std::size_t ihdr = 0, start = 0, mainHeader = 0;
  if (form == J2kForm::Jp2File && !FindJp2Boxes(file, ihdr, start)) return Fail(VELQUIN_OPENJPEG), false;
  std::uint8_t* const cs = file.data() + start;
  if (!SplitCodeStream(cs, file.size() - start, mainHeader) || ReadBe32(cs + 12) != tileRows ||
      ReadBe32(cs + 28) != tileRows) {
    return Fail(VELQUIN_OPENJPEG), false;
  }
  const std::size_t sizEnd = 4 + ReadBe16(cs + 4);
  struct Stretch {
    const std::uint8_t* data;
    std::size_t size;
  };
  std::vector<Stretch> tiles;
  std::uint64_t added = 0;
  for (std::size_t k = 1; k < n; ++k) {
    std::vector<std::uint8_t>& other = sinks[k].Bytes();
    std::size_t otherHeader = 0;
    // Every main header alike after SIZ (coding style, quantization, comment): each tile is coded
    // as the top stripe's header says.
    if (!SplitCodeStream(other.data(), other.size(), otherHeader) || otherHeader != mainHeader ||
        std::memcmp(cs + sizEnd, other.data() + sizEnd, mainHeader - sizEnd) != 0 ||
        !NumberTileParts(other.data() + mainHeader, other.size() - 2 - mainHeader, static_cast<std::uint32_t>(k))) {
      return Fail(VELQUIN_OPENJPEG), false;
    }
    tiles.push_back({other.data() + mainHeader, other.size() - 2 - mainHeader});
    added += tiles.back().size;
  }
  WriteBe32(cs + 12, height);
  if (form == J2kForm::Jp2File) {
    WriteBe32(file.data() + ihdr, height);
    const std::uint64_t boxLength = std::uint64_t{ReadBe32(file.data() + start - 8)} + added;
    if (boxLength > UINT32_MAX) return Fail(VELQUIN_SIZE_LIMIT), false;
    WriteBe32(file.data() + start - 8, static_cast<std::uint32_t>(boxLength));
  }

  OutputFile out;
  errno = 0;
  bool written = out.Open(path) && out.Write(file.data(), file.size() - 2);
  for (const Stretch& tile : tiles) written = written && out.Write(tile.data, tile.size);
  if (written && out.Write(file.data() + file.size() - 2, 2) && out.Commit()) return true;
  FailWrite(errno);
  return false;
}

}  // namespace velquin
