// JPEG 2000 files through the outside transcoder (Velquin's ImageTranscode) and a temporary
// BMP file: CDibImage::LoadJpeg2000 and CDibImage::SaveJpeg2000 live in Jpeg2000.cpp.
#pragma once

#include <string>

class CDibImage;

// How a JPEG 2000 load or save ended: the reason in words (the system's error text where a file
// operation failed) and whether the output side failed rather than the input.
struct Jpeg2000Outcome {
  bool ok = false;
  int osError = 0;
  bool outputFailed = false;
  bool pixelLimit = false;
  std::string reason;
};

// The two operations with the transcoder's OpenJPEG threads given (0: its default).
Jpeg2000Outcome LoadJpeg2000File(CDibImage& image, const char* path, int threads);
Jpeg2000Outcome SaveJpeg2000File(CDibImage& image, const char* path, int ratio, int threads);

// The transcoder's BMP file of the JPEG 2000 file at path written into bmpPath (which may name a
// descriptor), with its OpenJPEG threads given; ok where bmpPath holds the whole file.
Jpeg2000Outcome DecodeJpeg2000File(const char* path, const char* bmpPath, int threads);

// The JPEG 2000 file of the BMP file at bmpPath written at path (a JP2 file or a code stream, as
// its extension says) at this ratio, with the transcoder's OpenJPEG threads given.
Jpeg2000Outcome EncodeJpeg2000File(const char* bmpPath, const char* path, int ratio, int threads);

// Whether the transcoder may decode large pictures in bands of rows from here on (off by
// default): a program whose threads get their heaps whole turns it on (platform/ThreadHeaps.h).
void SetJpeg2000DecodeInBands(bool enabled);

// ImageTranscode's shape: input path, output path, ratio (0 to decode); 1 is success.
using ImageTranscodeFunction = int (*)(const char* inputPath, const char* outputPath, int ratio);

// Test seam: the transcoder the two operations call from now on (null: ImageTranscode again).
// Returns the one installed before.
ImageTranscodeFunction SetImageTranscodeForTesting(ImageTranscodeFunction function);

// Test seam: false makes the temporary BMP a named file, as where no memory file can be made.
void SetMemoryTemporaryForTesting(bool enabled);
