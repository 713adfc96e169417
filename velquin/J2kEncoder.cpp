// JPEG 2000 encoding (ITU-T T.800) of an 8-bit grey or RGB picture with OpenJPEG.
#include <cerrno>
#include <utility>

#include "Failure.h"
#include "J2kCodec.h"
#include "Opj.h"
#include "OutputFile.h"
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

}  // namespace

ImagePtr NewEncoderImage(std::uint32_t width, std::uint32_t height, std::uint32_t channels) {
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
  image->y0 = 0;
  image->x1 = width;
  image->y1 = height;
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
  parameters.tcp_mct = n == 3 ? 1 : 0;
  parameters.numresolution = ResolutionsFor(width, height);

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

}  // namespace velquin
