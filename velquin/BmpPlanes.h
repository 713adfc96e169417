// A BMP file read straight into the encoder's planes: the headers first, then the rows a band
// at a time, so that no copy of the whole file or of an interleaved picture is made.
#pragma once

#include <string>
#include <vector>

#include "Opj.h"

namespace velquin {

// The picture of the BMP file at path as NewEncoderImage makes it, its samples those ParseBmp
// reads from the same bytes; null where ParseBmp would refuse the file, or when it cannot be
// read or held.
// Read by WorkerCount() threads where the file is large enough to gain from them.
ImagePtr ReadBmpPlanes(const std::string& path);
// The same on `threads` threads (at most one per row); 0 as above. The planes are the same for
// every count.
ImagePtr ReadBmpPlanes(const std::string& path, int threads);

// The same picture cut into the stripes the encoder codes as tiles at this ratio (EncoderTileRows):
// one image per stripe, made by NewEncoderImage for its rows. Empty where ReadBmpPlanes fails.
std::vector<ImagePtr> ReadBmpStripes(const std::string& path, int ratio, int threads);

}  // namespace velquin
