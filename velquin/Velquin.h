// Velquin: converts one image file into another, between BMP and JPEG 2000.
//
// int ImageTranscode(const char* inputPath, const char* outputPath, int ratio)
//
//   ratio 0      decode: inputPath is a JPEG 2000 code stream or JP2 file (told by its content,
//                not its name); outputPath receives a BMP with a 40-byte information header:
//                24-bit for three or more components (alpha dropped), 8-bit with a 256-entry
//                grey colour table for one.
//   ratio 1..300 encode: inputPath is a BMP (1, 4, 8 bits with a colour table, 16 (5-5-5),
//                24 or 32 bits); outputPath ends in .jp2 for a JP2 file or in .jpc, .j2k or
//                .j2c for a bare code stream (letter case ignored). Ratio 1 is lossless
//                (reversible 5/3 wavelet); ratio r > 1 is one quality layer at r:1 with the
//                irreversible 9/7 wavelet.
//
// Returns 1 when outputPath holds the complete result; 0 on any failure, in which case
// outputPath is as it was before the call (the result is written beside it under a temporary
// name and renamed into place). A decoding output that names an open descriptor
// (/proc/self/fd/N or /dev/fd/N, such as a caller's memory file) is written in place instead.
// Safe to call from several threads and processes at once.
#pragma once

#if defined(VELQUIN_BUILDING)
#define VELQUIN_API __attribute__((visibility("default")))
#else
#define VELQUIN_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

VELQUIN_API int ImageTranscode(const char* inputPath, const char* outputPath, int ratio);

#ifdef __cplusplus
}
#endif
