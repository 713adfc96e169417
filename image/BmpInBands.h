// lumatra-cli's conversion of a BMP file into a JPG (OrvoJpegLib) or JPP file, the file read as it
// is coded instead of whole into a fresh block first: on one or two codec threads band by band
// as one thread's encoder takes the rows (nothing of the picture is held but a band), on more in
// parallel parts, each thread faulting in its own part of the block, for the threaded encoder. Only a 24-bit BMP file
// in the held form is taken. The file written and the messages are those of OpenImage followed by SaveImage.
#pragma once

#include <cstdint>
#include <optional>

#include "image/ImageOperations.h"

// A BMP file in the held form of 24-bit rows, which the open takes as it is: the 40-byte header,
// BI_RGB, bottom-up, the rows right behind the header (any bytes after them are kept as they are).
struct Held24Bmp {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::uint64_t stride = 0;
};
// The file's picture where the file at fd (length bytes) is one, else nothing.
std::optional<Held24Bmp> ReadHeld24BmpHeader(int fd, std::uint64_t length);

struct ConvertedInBands {
  OperationResult opened;
  OperationResult saved;
};

// The open and the save done so, or nothing where this conversion is not taken or failed
// (another form of BMP, another output, a read, encode or write failure): nothing has then been
// written, and the caller opens and saves as usual.
std::optional<ConvertedInBands> ConvertBmpInBands(const OpenRequest& open, const SaveRequest& save);
