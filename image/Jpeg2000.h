// JPEG 2000 files through the outside transcoder (Velquin's ImageTranscode) and a temporary
// BMP file: CDibImage::LoadJpeg2000 and CDibImage::SaveJpeg2000 live in Jpeg2000.cpp.
#pragma once

// ImageTranscode's shape: input path, output path, ratio (0 to decode); 1 is success.
using ImageTranscodeFunction = int (*)(const char* inputPath, const char* outputPath, int ratio);

// Test seam: the transcoder the two operations call from now on (null: ImageTranscode again).
// Returns the one installed before.
ImageTranscodeFunction SetImageTranscodeForTesting(ImageTranscodeFunction function);

// Test seam: false makes the temporary BMP a named file, as where no memory file can be made.
void SetMemoryTemporaryForTesting(bool enabled);
