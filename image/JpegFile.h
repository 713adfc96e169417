// JpegFile: JPEG files through the IJG library (the libjpeg 6.2 interface of libjpeg-turbo).
//
// Static operations that turn a JPEG file into one packed RGB buffer and back, and the helpers
// that reorder such buffers. The buffer holds width x height x 3 bytes: rows top-down, no
// padding, each pixel red, green, blue. A buffer that ReadRgb returns belongs to the caller,
// who releases it with delete[].
//
// The library reports fatal errors through error_exit, which must not return: OnFatalError
// shows the library's text and jumps back to the operation that owns the library object.
#pragma once

#include <csetjmp>
#include <cstddef>
#include <cstdio>

// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>

#include "platform/LargeBlock.h"
#include "platform/Types.h"

// The error record of one library object: the standard manager, then the jump point that
// OnFatalError returns to. The manager comes first so that the library's pointer to it is
// also a pointer to the whole record.
struct JpegFileErrorMgr {
  jpeg_error_mgr pub;
  std::jmp_buf setjmpBuffer;
};

// A JPEG file decoded straight into a held 24-bit bitmap block (header filled in, bottom-up BGR
// rows), as ReadDib gives it.
struct JpegDib {
  LargeBlockPtr<BYTE> block;
  DWORD size = 0;
  bool refused = false;      // refused for its size or for want of memory (its box shown)
  bool inputCut = false;     // the picture needed coded data the file does not hold
  bool cutAtMarker = false;  // ... which ran out at a marker inside the file, not at its end
};

class JpegFile {
 public:
  // Decodes a JPEG file into a new top-down RGB buffer; width and height receive its size.
  // No buffer (and 0 x 0) when the file can't be opened or decoded; every failure has shown its
  // message. pbRefused, when given, is set true when the picture was refused for its size
  // (its 24-bit bitmap would not have a 32-bit size) or for want of memory, false otherwise.
  static BYTE* ReadRgb(const char* fileName, UINT* width, UINT* height, bool* pbRefused = nullptr);

  // Decodes a JPEG file into a new held bitmap with the pixels ReadRgb gives, the library writing
  // each row in place. False when the file can't be opened or decoded, after the same boxes as
  // ReadRgb.
  static bool ReadDib(const char* fileName, JpegDib& out);

  // Encodes a top-down RGB buffer as a baseline JPEG file. The stream is made in memory and then
  // written beside the target and renamed over it, so an existing file survives any failure.
  // FALSE for a missing buffer or an empty size (no message), and when the file could not be
  // written (its message shown).
  static BOOL WriteRgb(const char* fileName, const BYTE* dataBuf, UINT width, UINT height, int quality);
  // The same stream from a held bitmap's bottom-up BGR rows (bits: the bottom row, rows padded to
  // four bytes), which the library reads where they lie.
  static BOOL WriteDibRows(const char* fileName, const BYTE* bits, UINT width, UINT height, int quality);
  // The same stream from rows made a batch at a time: convert(context, firstRow, count, out)
  // writes `count` bottom-up memory rows from firstRow as 24-bit rows (B, G, R, padded to four
  // bytes) at out. Only one batch of rows is held at once.
  using RowBandConverter = void (*)(const void* context, LONG firstRow, LONG count, BYTE* out);
  static BOOL WriteConvertedRows(const char* fileName, UINT width, UINT height, int quality, RowBandConverter convert,
                                 const void* context);
  // Whether the library codes a picture of this size (at most JPEG_MAX_DIMENSION pixels a side);
  // false after the library's own fatal-error box, before anything is made for it.
  static bool TakesSize(UINT width, UINT height);

  // error_exit of every library object made here: shows the library's message and jumps back.
  [[noreturn]] static void OnFatalError(j_common_ptr cinfo);
  // output_message of every library object made here: the library's warnings and notes.
  static void OnOutputMessage(j_common_ptr cinfo);

  // One decoded row into row rowIndex of a top-down RGB buffer of the given width.
  static void StoreRgbRow(const JSAMPLE* row, UINT width, BYTE* buffer, UINT rowIndex);
  static void StoreGrayRow(const JSAMPLE* row, UINT width, BYTE* buffer, UINT rowIndex);
  // A four-component row as the library delivers CMYK and YCCK files: Adobe's inverted CMYK,
  // where 255 means no ink.
  static void StoreCmykRow(const JSAMPLE* row, UINT width, BYTE* buffer, UINT rowIndex);

  // Reverses the order of the rows in place. FALSE for a missing buffer or without scratch memory.
  static BOOL FlipRows(BYTE* buffer, UINT rowBytes, UINT rows);
  // Exchanges the first and third byte of every 3-byte pixel (RGB <-> BGR). FALSE for no buffer.
  static BOOL SwapRedBlue(BYTE* buffer, UINT pixelsPerRow, UINT rows);
};
