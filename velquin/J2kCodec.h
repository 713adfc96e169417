// JPEG 2000 through OpenJPEG: a file into a raster, a raster into a file.
#pragma once

#include <string>

#include "Raster.h"

namespace velquin {

enum class J2kForm { CodeStream, Jp2File };

// Decodes the JPEG 2000 code stream or JP2 file at path (told apart by the first bytes).
bool DecodeJpeg2000(const std::string& path, Raster& raster);

// Encodes the raster into the file at path in the given form: ratio 1 lossless, ratio > 1 one
// quality layer at that compression ratio. The file is complete when true is returned and
// untouched otherwise.
bool EncodeJpeg2000(const Raster& raster, J2kForm form, int ratio, const std::string& path);

}  // namespace velquin
