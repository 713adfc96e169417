// lumatra-cli's conversion of a JPEG 2000 file into a BMP file: the transcoder writes its BMP
// straight into the save's new file, instead of into a temporary BMP that is read into the picture
// and then written out again (on many CPUs a fifth of the conversion, on one thread). Save As
// writes the transcoder's BMP byte for byte, so the file is the same. The save's file is made on
// the same road as SaveBmp's (a new file linked in, or renamed over the old one) and committed
// only when the transcoder wrote it whole; any failure leaves the target as it was, and the caller
// then opens and saves as usual, which fails or succeeds as any open and save do.
#pragma once

#include <optional>

#include "image/BmpInBands.h"
#include "image/ImageOperations.h"

// The open and the save done so, or nothing where this conversion is not taken (another input or
// output, a target written in place) or failed.
std::optional<ConvertedInBands> ConvertJpeg2000ToBmp(const OpenRequest& open, const SaveRequest& save);
