// A BMP file read straight into the encoder's planes: the headers first, then the rows a band
// at a time, so that no copy of the whole file or of an interleaved picture is made.
#pragma once

#include <string>

#include "Opj.h"

namespace velquin {

// The picture of the BMP file at path as NewEncoderImage makes it, its samples those ParseBmp
// reads from the same bytes; null where ParseBmp would refuse the file, or when it cannot be
// read or held.
ImagePtr ReadBmpPlanes(const std::string& path);

}  // namespace velquin
