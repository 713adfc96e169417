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
//
// int VelquinTranscode(const char* inputPath, const char* outputPath, int ratio, int threads,
//                      VelquinResult* result)
//
//   The same conversion, with OpenJPEG's worker count given (0: OPJ_NUM_THREADS where set, else
//   every core) and the reason of a failure: returns VELQUIN_OK or one of the reasons below, and
//   fills *result (which may be null) with the reason, the system's error number where a file
//   operation failed, and a text that says what failed.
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

enum VelquinReason {
  VELQUIN_OK = 0,
  VELQUIN_BAD_REQUEST = 1,       // a null or empty path, a ratio out of range, no JPEG 2000 name
  VELQUIN_CANNOT_READ = 2,       // the input could not be opened or read
  VELQUIN_NOT_BMP = 3,           // the input is not a BMP file of a form the encoder reads
  VELQUIN_NOT_JPEG2000 = 4,      // the input is not a JPEG 2000 code stream or JP2 file
  VELQUIN_SIZE_LIMIT = 5,        // the input file, or the BMP to write, is larger than allowed
  VELQUIN_PIXEL_LIMIT = 6,       // the picture is wider, higher or larger than allowed
  VELQUIN_OPENJPEG = 7,          // OpenJPEG refused or failed; its own error text follows
  VELQUIN_CANNOT_WRITE = 8,      // the output could not be created, written or put in place
  VELQUIN_NO_SPACE = 9,          // the output's file system or quota is full
  VELQUIN_FILE_SIZE_LIMIT = 10,  // the output reached the process's file size limit
  VELQUIN_NO_MEMORY = 11,
};

typedef struct VelquinResult {
  int reason;      // an enum VelquinReason
  int osError;     // errno of the failed file operation, else 0
  char text[512];  // what failed, in words (empty for VELQUIN_OK)
} VelquinResult;

VELQUIN_API int VelquinTranscode(const char* inputPath, const char* outputPath, int ratio, int threads,
                                 VelquinResult* result);

// Whether decodes from here on may split a large picture into bands of rows, each decoded by an
// OpenJPEG codec of its own on one thread, all at once (1), or decode it whole (0, the default).
// The file is the same either way. Bands are faster on three CPUs and more only where the
// program's threads get their heaps whole (lumatra-cli): otherwise the band codecs wait for one
// another to grow them and are slower than the whole decode. They hold about three times the
// memory while they work, and are taken only where that fits a quarter of the machine's.
VELQUIN_API void VelquinDecodeInBands(int enabled);

// Whether a picture of this size is taken (1) or refused with VELQUIN_PIXEL_LIMIT (0).
VELQUIN_API int VelquinDimensionsAllowed(unsigned long long width, unsigned long long height);

#ifdef __cplusplus
}
#endif
