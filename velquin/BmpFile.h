// BMP files on the transcoder's side: reading the forms an image holder writes, writing the two
// forms the decoder produces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "Raster.h"

namespace velquin {

// Parses a whole BMP file. Accepted: a 40-byte (or longer V4/V5) information header, bottom-up
// or top-down rows, 1-, 4- and 8-bit pixels with a colour table, 16-bit 5-5-5 and 24- and
// 32-bit BI_RGB pixels, and 16- and 32-bit BI_BITFIELDS pixels. A picture whose colour table
// holds only greys becomes a 1-channel raster, everything else 3 channels. Refuses (false)
// anything else, and any file whose header, table or rows don't fit inside it.
bool ParseBmp(const std::uint8_t* data, std::size_t size, Raster& raster);

// Builds the BMP file of a raster: 24-bit for 3 channels, 8-bit with a 256-entry grey colour
// table for 1; a 40-byte header, the table (if any) and the rows directly behind it.
// Empty when the raster's size does not fit a BMP file.
std::string BuildBmp(const Raster& raster);

}  // namespace velquin
