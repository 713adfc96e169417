// Checking the DIB part of a BMP file (everything behind the 14-byte file header) and bringing
// the well-formed variants that other tools write into the held form: a 40-byte
// BITMAPINFOHEADER with BI_RGB, the colour table directly behind it, then bottom-up rows of
// 1, 4, 8, 16 (5-5-5), 24 or 32 bits per pixel to the end of the block.
#pragma once

#include <memory>

#include "platform/DibStride.h"
#include "platform/LargeBlock.h"
#include "platform/Types.h"

enum class BmpForm {
  Held,       // already in the held form: the block is taken as it is
  Converted,  // another well-formed variant, rewritten into a new block
  Refused,    // malformed, truncated or of a kind we do not read
};

struct BmpReadResult {
  BmpForm form = BmpForm::Refused;
  LargeBlockPtr<BYTE> block;  // the new block, for Converted only
  DWORD size = 0;             // its size in bytes
};

// dib: the file from offset 14 to its end; offBits: the file header's bfOffBits. Never reads
// outside [dib, dib + size).
BmpReadResult ReadDibBlock(const BYTE* dib, DWORD size, DWORD offBits);

// Colour-table entries of a held header: biClrUsed when not 0, else 2^biBitCount, for 8 bits per
// pixel or fewer; 0 above 8 bits.
int HeldColorCount(const BITMAPINFOHEADER& header);
