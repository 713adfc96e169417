// lumatra-cli's conversion of a BMP file into a JPEG 2000 file: the transcoder reads the BMP file
// itself instead of the temporary BMP that the opened picture is written into first (on many
// CPUs a sixth of a 12 MP save, on one thread). Only a BMP in the held form of 24-bit rows is
// taken: the open holds its rows as they are, so the temporary BMP would carry the same samples
// and the JPEG 2000 file is the same byte for byte. The output reaches its target as every save
// through the transcoder does; any failure leaves the target as it was, and the caller then opens
// and saves as usual, which fails or succeeds as any open and save do.
#pragma once

#include <optional>

#include "image/BmpInBands.h"
#include "image/ImageOperations.h"

// The open and the save done so, or nothing where this conversion is not taken (another input or
// output, another form of BMP, a target written in place) or failed.
std::optional<ConvertedInBands> ConvertBmpToJpeg2000(const OpenRequest& open, const SaveRequest& save);
