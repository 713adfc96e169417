/*
 * Makes test pictures, wraps them in BMP files byte by byte, and reads BMP, PNM, PGX and JPEG 2000
 * files back for comparison. Everything meets in Picture, whose samples are interleaved, 8 bits
 * each and top row first, so the BMP code turns the rows over and swaps red with blue on the way
 * in and out. The BMP writers start from one zero-filled shell and then fill in their rows. The
 * JPEG 2000 functions call OpenJPEG directly. Readers report failure by returning false, some with
 * a reason, and the functions share no state.
 */
#include "J2kTestSupport.h"

#include <dirent.h>
#include <openjpeg.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>

#include "platform/DibStride.h"
#include "tools/Psnr.h"

namespace j2ktest {

namespace {

// Stores the low byte first by shifting, so the result does not depend on the host's byte order.
// Higher bits of the value are dropped.
void Put16(std::string& s, std::size_t at, std::uint32_t v) {
  s[at] = static_cast<char>(v & 0xFF);
  s[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}
void Put32(std::string& s, std::size_t at, std::uint32_t v) {
  Put16(s, at, v & 0xFFFF);
  Put16(s, at + 2, v >> 16);
}
std::uint32_t Get16(const std::string& s, std::size_t at) {
  // The cast to an unsigned byte comes first: where char is signed, a byte of 0xFF would otherwise
  // widen to 0xFFFFFFFF and spoil the upper bits.
  return std::uint32_t(std::uint8_t(s[at])) | (std::uint32_t(std::uint8_t(s[at + 1])) << 8);
}
std::uint32_t Get32(const std::string& s, std::size_t at) { return Get16(s, at) | (Get16(s, at + 2) << 16); }

// File header, 40-byte information header and room for the table and rows.
std::string BmpShell(int width, int height, int bits, int colors, std::size_t stride, bool colorsUsed) {
  // The rows follow 54 header bytes and 4 bytes a table entry: 54 without a table, 1078 with 256
  // colours.
  const std::size_t offBits = 54 + 4 * std::size_t(colors);
  // Zero fill does real work here: it gives uncompressed data, zero padding, black for table
  // entries not set later, and clear bytes for BmpIndexed to OR its pixels into.
  std::string file(offBits + stride * height, '\0');
  file[0] = 'B';
  file[1] = 'M';
  Put32(file, 2, static_cast<std::uint32_t>(file.size()));
  Put32(file, 10, static_cast<std::uint32_t>(offBits));
  Put32(file, 14, 40);
  Put32(file, 18, static_cast<std::uint32_t>(width));
  Put32(file, 22, static_cast<std::uint32_t>(height));
  Put16(file, 26, 1);
  Put16(file, 28, static_cast<std::uint32_t>(bits));
  Put32(file, 34, static_cast<std::uint32_t>(stride * height));
  // Left at zero, the field stands for the full table of the bit depth, so both spellings can be
  // produced.
  if (colorsUsed) Put32(file, 46, static_cast<std::uint32_t>(colors));
  return file;
}

std::size_t Stride(int width, int bits) { return static_cast<std::size_t>(DibRowStride(width, bits)); }

// These three deleters let unique_ptr own OpenJPEG's handles, so the early returns below need no
// cleanup of their own.
struct CodecFree {
  void operator()(opj_codec_t* c) const { opj_destroy_codec(c); }
};
struct StreamFree {
  void operator()(opj_stream_t* s) const { opj_stream_destroy(s); }
};
struct ImageFree {
  void operator()(opj_image_t* i) const { opj_image_destroy(i); }
};
// Installed as a message handler to drop the library's texts; failures still arrive through return
// values.
void Quiet(const char*, void*) {}

}  // namespace

// Each channel mixes a horizontal and a vertical ramp in its own proportion, and some 8x8 tiles
// are inverted. The same arguments give the same picture every time.
Picture Gradient(int width, int height, int channels) {
  Picture p{width, height, channels, std::vector<std::uint8_t>(std::size_t(width) * height * channels)};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const bool block = ((x / 8) + (y / 8)) % 5 == 0;  // sharp edges for the wavelet to keep
      for (int c = 0; c < channels; ++c) {
        // The two weights add up to 4, so the quotient stays within 0..255: channel 1 in the far
        // corner has (510 + 510) / 4 = 255. The max keeps a picture one pixel wide or high from
        // dividing by zero.
        int v = (x * 255 / std::max(1, width - 1) * (c + 1) + y * 255 / std::max(1, height - 1) * (3 - c)) / 4;
        // The offset sets the channels apart and may wrap: 255 + 40 in channel 1 becomes 39.
        v = (v + 40 * c) % 256;
        if (block) v = 255 - v;
        p.samples[(std::size_t(y) * width + x) * channels + c] = static_cast<std::uint8_t>(v);
      }
    }
  }
  return p;
}

// Expects three channels. Padding bytes are left at the shell's zero.
std::string Bmp24(const Picture& picture) {
  const std::size_t stride = Stride(picture.width, 24);
  std::string file = BmpShell(picture.width, picture.height, 24, 0, stride, false);
  for (int y = 0; y < picture.height; ++y) {
    // BMP stores the bottom row first, so the top row lands in the last stride of the file.
    const std::size_t row = 54 + stride * (picture.height - 1 - y);
    for (int x = 0; x < picture.width; ++x) {
      // 2 - c turns red, green, blue into the file's blue, green, red.
      for (int c = 0; c < 3; ++c) file[row + 3 * x + c] = static_cast<char>(picture.At(x, y, 2 - c));
    }
  }
  return file;
}

std::string Bmp32(const Picture& picture) {
  const std::size_t stride = Stride(picture.width, 32);
  std::string file = BmpShell(picture.width, picture.height, 32, 0, stride, false);
  for (int y = 0; y < picture.height; ++y) {
    const std::size_t row = 54 + stride * (picture.height - 1 - y);
    for (int x = 0; x < picture.width; ++x) {
      for (int c = 0; c < 3; ++c) file[row + 4 * x + c] = static_cast<char>(picture.At(x, y, 2 - c));
      // The fourth byte varies from pixel to pixel, so a reader that lets it leak into the samples
      // gives a visibly wrong picture.
      file[row + 4 * x + 3] = static_cast<char>(x * 7 + y);
    }
  }
  return file;
}

// Five bits a channel lose detail, so the caller can ask for the picture a right reader should
// return; a null pointer skips that.
std::string Bmp16(const Picture& picture, Picture* expected) {
  const std::size_t stride = Stride(picture.width, 16);
  std::string file = BmpShell(picture.width, picture.height, 16, 0, stride, false);
  Picture widened = picture;
  for (int y = 0; y < picture.height; ++y) {
    const std::size_t row = 54 + stride * (picture.height - 1 - y);
    for (int x = 0; x < picture.width; ++x) {
      std::uint32_t five[3];
      for (int c = 0; c < 3; ++c) {
        five[c] = picture.At(x, y, c) >> 3;
        // Scales 0..31 onto 0..255, rounding to nearest: sample 100 is cut to 12, and (3060 + 15)
        // / 31 gives 99. The ends stay exact, 0 to 0 and 31 to 255.
        widened.samples[(std::size_t(y) * picture.width + x) * 3 + c] =
            static_cast<std::uint8_t>((five[c] * 255 + 15) / 31);
      }
      // Red takes bits 10 to 14, green 5 to 9 and blue 0 to 4; the top bit stays clear.
      Put16(file, row + 2 * x, (five[0] << 10) | (five[1] << 5) | five[2]);
    }
  }
  if (expected) *expected = widened;
  return file;
}

std::string BmpIndexed(int width, int height, int bits, const std::vector<Rgb>& palette,
                       const std::vector<std::uint8_t>& indices, bool colorsUsed) {
  // With an explicit count the table is as long as the palette, even beyond what the index bits
  // can reach. Without it the table has the full size, such as 16 entries for 4 bits.
  const int colors = colorsUsed ? static_cast<int>(palette.size()) : (1 << bits);
  const std::size_t stride = Stride(width, bits);
  std::string file = BmpShell(width, height, bits, colors, stride, colorsUsed);
  // A palette shorter than the table leaves the remaining entries black; a longer one is cut so
  // that it cannot run into the rows.
  for (std::size_t i = 0; i < palette.size() && int(i) < colors; ++i) {
    file[54 + 4 * i] = static_cast<char>(palette[i].b);
    file[54 + 4 * i + 1] = static_cast<char>(palette[i].g);
    file[54 + 4 * i + 2] = static_cast<char>(palette[i].r);
  }
  const std::size_t rows = 54 + 4 * std::size_t(colors);
  for (int y = 0; y < height; ++y) {
    const std::size_t row = rows + stride * (height - 1 - y);
    for (int x = 0; x < width; ++x) {
      const unsigned index = indices[std::size_t(y) * width + x];
      const std::size_t bit = std::size_t(x) * bits;
      // The leftmost pixel takes the highest bits. At 4 bits, x = 0 shifts by 4 and x = 1 by 0; at
      // 1 bit, x = 5 shifts by 2.
      const int shift = 8 - bits - int(bit % 8);
      // OR keeps the pixels already packed into this byte. An index must fit in the bit depth, or
      // it would spill into its neighbour.
      file[row + bit / 8] = static_cast<char>(std::uint8_t(file[row + bit / 8]) | (index << shift));
    }
  }
  return file;
}

// The picture a reader should get from the same palette and indices. One channel comes out when
// the whole table is grey, entries that no pixel uses included. Each index must lie within the
// palette.
Picture FromIndexed(int width, int height, const std::vector<Rgb>& palette, const std::vector<std::uint8_t>& indices) {
  bool grey = true;
  for (const Rgb& e : palette) grey = grey && e.r == e.g && e.g == e.b;
  Picture p{width, height, grey ? 1 : 3, {}};
  for (std::uint8_t index : indices) {
    const Rgb e = palette[index];
    if (grey) {
      p.samples.push_back(e.r);
    } else {
      p.samples.insert(p.samples.end(), {e.r, e.g, e.b});
    }
  }
  return p;
}

// Accepts one narrow form: a 40-byte header, positive sizes, no compression, and either 24 bits or
// 8 bits with a grey table. Header faults are gathered so that the reason lists them together, and
// the picture is left alone on failure.
bool ReadDecodedBmp(const std::string& file, Picture& picture, std::string& why) {
  std::ostringstream err;
  // This size check has to come first, since the field reads below do not check bounds.
  if (file.size() < 54 || file[0] != 'B' || file[1] != 'M') {
    why = "not a BMP";
    return false;
  }
  const int width = static_cast<int>(Get32(file, 18));
  const int height = static_cast<int>(Get32(file, 22));
  const std::uint32_t bits = Get16(file, 28);
  const std::uint32_t colors = bits == 8 ? 256 : 0;
  const std::size_t stride = Stride(width, static_cast<int>(bits));
  if (Get32(file, 14) != 40) err << "biSize " << Get32(file, 14) << "; ";
  if (width <= 0 || height <= 0) err << "size " << width << "x" << height << "; ";
  if (Get16(file, 26) != 1) err << "biPlanes; ";
  if (bits != 8 && bits != 24) err << "biBitCount " << bits << "; ";
  if (Get32(file, 30) != 0) err << "biCompression; ";
  // Zero and the full count mean the same table, so either is accepted.
  if (Get32(file, 46) != 0 && Get32(file, 46) != colors) err << "biClrUsed " << Get32(file, 46) << "; ";
  if (Get32(file, 10) != 54 + 4 * colors) err << "bfOffBits " << Get32(file, 10) << "; ";
  if (Get32(file, 2) != file.size()) err << "bfSize; ";
  // The expected length makes sense only for a valid size and bit count, so it is worked out when
  // nothing else is wrong. Passing it also proves that the table and rows lie inside the file.
  if (err.str().empty() && file.size() != 54 + 4 * colors + stride * height) err << "file length; ";
  // Entry i must be grey i, which lets the pixel bytes be taken as samples without a lookup. The
  // break leaves the inner loop, and the error text it wrote then ends the outer one.
  for (std::uint32_t i = 0; err.str().empty() && i < colors; ++i) {
    for (int c = 0; c < 3; ++c) {
      if (std::uint8_t(file[54 + 4 * i + c]) != i) {
        err << "colour table entry " << i << " is not grey " << i;
        break;
      }
    }
  }
  why = err.str();
  if (!why.empty()) return false;
  picture = Picture{width, height, bits == 8 ? 1 : 3, {}};
  picture.samples.resize(std::size_t(width) * height * picture.channels);
  for (int y = 0; y < height; ++y) {
    const std::size_t row = 54 + 4 * colors + stride * (height - 1 - y);
    for (int x = 0; x < width; ++x) {
      if (bits == 8) {
        picture.samples[std::size_t(y) * width + x] = std::uint8_t(file[row + x]);
      } else {
        for (int c = 0; c < 3; ++c) {
          // 2 - c turns the stored blue, green, red back into red, green, blue.
          picture.samples[(std::size_t(y) * width + x) * 3 + c] = std::uint8_t(file[row + 3 * x + 2 - c]);
        }
      }
    }
  }
  return true;
}

// Takes JP2 files and bare codestreams alike, but only with one or three full-size unsigned 8-bit
// components. The picture is written once all checks have passed.
bool OpenJpegDecode(const std::string& path, Picture& picture, std::string& why) {
  std::string head(12, '\0');
  {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
      why = "cannot open " + path;
      return false;
    }
    // Shrinks to the bytes really read, so a file under 12 bytes fails the length test below and
    // is tried as a bare codestream.
    head.resize(std::fread(head.data(), 1, head.size(), f));
    std::fclose(f);
  }
  // A JP2 file opens with a signature box: four bytes of length, then this type. The type picks
  // the codec, which has to be chosen before the header is read.
  const bool jp2 = head.size() == 12 && head.compare(4, 4, "jP  ") == 0;
  std::unique_ptr<opj_codec_t, CodecFree> codec(opj_create_decompress(jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K));
  opj_set_error_handler(codec.get(), Quiet, nullptr);
  opj_set_warning_handler(codec.get(), Quiet, nullptr);
  opj_set_info_handler(codec.get(), Quiet, nullptr);
  opj_dparameters_t parameters;
  opj_set_default_decoder_parameters(&parameters);
  std::unique_ptr<opj_stream_t, StreamFree> stream(opj_stream_create_default_file_stream(path.c_str(), OPJ_TRUE));
  opj_image_t* raw = nullptr;
  if (!opj_setup_decoder(codec.get(), &parameters) || !stream || !opj_read_header(stream.get(), codec.get(), &raw)) {
    // No smart pointer owns the raw image yet, so this path has to release it by hand.
    opj_image_destroy(raw);
    why = "OpenJPEG cannot read the header";
    return false;
  }
  std::unique_ptr<opj_image_t, ImageFree> image(raw);
  // Ending the decompression is part of the check, so trouble found after the last tile counts as
  // a failure too.
  if (!opj_decode(codec.get(), stream.get(), image.get()) || !opj_end_decompress(codec.get(), stream.get())) {
    why = "OpenJPEG cannot decode";
    return false;
  }
  const int n = static_cast<int>(image->numcomps);
  if (n != 1 && n != 3) {
    why = "components: " + std::to_string(n);
    return false;
  }
  const int width = static_cast<int>(image->x1 - image->x0);
  const int height = static_cast<int>(image->y1 - image->y0);
  for (int c = 0; c < n; ++c) {
    const opj_image_comp_t& comp = image->comps[c];
    // The copy below uses one index for all planes, so a subsampled component would be read past
    // its end. Other precisions or signed samples would not fit the 0..255 range of Picture.
    if (comp.dx != 1 || comp.dy != 1 || comp.prec != 8 || comp.sgnd || int(comp.w) != width || int(comp.h) != height) {
      why = "component " + std::to_string(c) + " is not full-size unsigned 8-bit";
      return false;
    }
  }
  picture = Picture{width, height, n, std::vector<std::uint8_t>(std::size_t(width) * height * n)};
  for (std::size_t i = 0; i < std::size_t(width) * height; ++i) {
    for (int c = 0; c < n; ++c) {
      const int v = image->comps[c].data[i];
      // The planes hold 32-bit integers, so values are clamped before the cast; without that, 256
      // would turn into 0.
      picture.samples[i * n + c] = static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
    }
  }
  return true;
}

// Writes components of differing size, precision and sign, to give readers forms that an ordinary
// picture does not have.
bool OpenJpegEncode(const std::string& path, bool jp2, int width, int height, int colorSpace,
                    const std::vector<Component>& components, std::string& why) {
  std::vector<opj_image_cmptparm_t> parameters(components.size());
  for (std::size_t k = 0; k < components.size(); ++k) {
    const Component& c = components[k];
    opj_image_cmptparm_t& p = parameters[k];
    std::memset(&p, 0, sizeof p);
    p.dx = c.dx;
    p.dy = c.dy;
    // Rounds up, as a subsampled plane still covers the last column: width 37 at a step of 2 gives
    // 19 samples.
    p.w = (width + c.dx - 1) / c.dx;
    p.h = (height + c.dy - 1) / c.dy;
    p.prec = c.prec;
    p.sgnd = c.sgnd;
    // The copy into the plane trusts the vector's length, so a mismatch is refused before anything
    // is allocated.
    if (c.data.size() != std::size_t(p.w) * p.h) {
      why = "component " + std::to_string(k) + " has the wrong number of samples";
      return false;
    }
  }
  std::unique_ptr<opj_image_t, ImageFree> image(opj_image_create(
      static_cast<OPJ_UINT32>(components.size()), parameters.data(), static_cast<OPJ_COLOR_SPACE>(colorSpace)));
  image->x0 = 0;
  image->y0 = 0;
  image->x1 = width;
  image->y1 = height;
  for (std::size_t k = 0; k < components.size(); ++k) {
    std::copy(components[k].data.begin(), components[k].data.end(), image->comps[k].data);
    // Creation parameters have no alpha field, so the mark is set on the finished component.
    image->comps[k].alpha = components[k].alpha ? 1 : 0;
  }
  opj_cparameters_t parameters2;
  opj_set_default_encoder_parameters(&parameters2);
  parameters2.tcp_numlayers = 1;
  // One quality layer with a rate of 0 sets no size limit, and with the default reversible wavelet
  // the samples survive exactly.
  parameters2.tcp_rates[0] = 0;
  parameters2.cp_disto_alloc = 1;
  parameters2.numresolution = 3;
  // The colour transform needs three components of equal size, so it stays off for these mixed
  // ones.
  parameters2.tcp_mct = 0;
  std::unique_ptr<opj_codec_t, CodecFree> codec(opj_create_compress(jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K));
  opj_set_error_handler(codec.get(), Quiet, nullptr);
  opj_set_warning_handler(codec.get(), Quiet, nullptr);
  opj_set_info_handler(codec.get(), Quiet, nullptr);
  if (!opj_setup_encoder(codec.get(), &parameters2, image.get())) {
    why = "opj_setup_encoder";
    return false;
  }
  std::unique_ptr<opj_stream_t, StreamFree> stream(opj_stream_create_default_file_stream(path.c_str(), OPJ_FALSE));
  // The calls must run in this order; the short circuit stops at the first failure.
  if (!stream || !opj_start_compress(codec.get(), image.get(), stream.get()) ||
      !opj_encode(codec.get(), stream.get()) || !opj_end_compress(codec.get(), stream.get())) {
    why = "OpenJPEG cannot encode";
    return false;
  }
  return true;
}

bool ReadPnm(const std::string& file, Picture& picture) {
  // The header is four white-space separated fields, with '#' comments to the line's end.
  std::size_t pos = 0;
  std::string fields[4];
  for (std::string& field : fields) {
    // Goes round again after a comment, since more space or another comment may follow. At the end
    // of the file the fields stay empty, and the check on sizes then refuses them.
    for (;;) {
      while (pos < file.size() && std::isspace(static_cast<unsigned char>(file[pos]))) ++pos;
      if (pos < file.size() && file[pos] == '#') {
        while (pos < file.size() && file[pos] != '\n') ++pos;
        continue;
      }
      break;
    }
    while (pos < file.size() && !std::isspace(static_cast<unsigned char>(file[pos]))) field.push_back(file[pos++]);
  }
  ++pos;  // the one white-space byte before the samples
  const int width = std::atoi(fields[1].c_str());
  const int height = std::atoi(fields[2].c_str());
  const int maxval = std::atoi(fields[3].c_str());
  if ((fields[0] != "P5" && fields[0] != "P6") || maxval < 1 || maxval > 65535 || width <= 0 || height <= 0) {
    return false;
  }
  const int n = fields[0] == "P5" ? 1 : 3;
  // A maximum above 255 means two bytes a sample, high byte first.
  const int bytes = maxval > 255 ? 2 : 1;
  const std::size_t count = std::size_t(width) * height * n;
  // Compared before any allocation, so a header that promises more than the file holds is refused.
  if (file.size() < pos + count * bytes) return false;
  picture = Picture{width, height, n, std::vector<std::uint8_t>(count)};
  // For a maximum of 1023, a sample of 512 becomes (130560 + 511) / 1023 = 128.
  for (std::size_t i = 0; i < count; ++i) {
    unsigned v = std::uint8_t(file[pos + i * bytes]);
    if (bytes == 2) v = (v << 8) | std::uint8_t(file[pos + i * 2 + 1]);
    // Samples of other ranges are widened or narrowed onto 0..255, rounding to nearest.
    picture.samples[i] = static_cast<std::uint8_t>((std::uint64_t(v) * 255 + maxval / 2) / maxval);
  }
  return true;
}

// Reads a single component of unsigned 8-bit samples. The byte-order word is taken in but has no
// effect, as each sample is one byte.
bool ReadPgx(const std::string& file, Picture& picture) {
  // "PG ML + 8 w h\n" (or "PG LM ..."): then the samples; 8 bits take one byte each.
  std::istringstream in(file);
  std::string pg, order, sign;
  int precision = 0, width = 0, height = 0;
  in >> pg >> order;
  in >> std::ws;
  // The sign is optional and may stand apart from the number. Reading it as part of the integer
  // would fail on "+ 8", so it is taken off first.
  if (in.peek() == '+' || in.peek() == '-') {
    sign.push_back(static_cast<char>(in.get()));
  }
  in >> precision >> width >> height;
  if (pg != "PG" || precision != 8 || sign == "-" || width <= 0 || height <= 0) return false;
  // Steps over the one byte after the height. Skipping white space in general would swallow
  // samples that happen to look like spaces.
  in.get();
  const std::size_t count = std::size_t(width) * height;
  const auto start = static_cast<std::size_t>(in.tellg());
  if (file.size() < start + count) return false;
  picture = Picture{width, height, 1, std::vector<std::uint8_t>(file.begin() + start, file.begin() + start + count)};
  return true;
}

// Pictures with differing sample counts, or with none, score 0, so a test asking for a minimum
// quality fails on them.
double Psnr(const Picture& a, const Picture& b) {
  if (a.samples.size() != b.samples.size() || a.samples.empty()) return 0.0;
  return tools::Psnr(a.samples.data(), b.samples.data(), a.samples.size());
}

int MaxDifference(const Picture& a, const Picture& b) {
  // 256 is beyond any real difference between two bytes, so a mismatch in size fails every
  // tolerance up to 255.
  if (a.samples.size() != b.samples.size()) return 256;
  int worst = 0;
  for (std::size_t i = 0; i < a.samples.size(); ++i) {
    worst = std::max(worst, std::abs(int(a.samples[i]) - int(b.samples[i])));
  }
  return worst;
}

bool HaveOpenJpegTools() { return RunCommand("command -v opj_compress && command -v opj_decompress") == 0; }

int RunCommand(const std::string& command) {
  // The brackets make the redirection cover a whole chain of commands, not just its last one.
  const int status = std::system(("(" + command + ") >/dev/null 2>&1").c_str());
  // A command ended by a signal has no exit code and gives -1, which no normal exit can return.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Gives bare names, subfolders included, in whatever order the system lists them. A folder that
// cannot be opened looks the same as an empty one.
std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
  }
  return names;
}

}  // namespace j2ktest
