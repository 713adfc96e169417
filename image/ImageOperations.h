// The image operations apart from any dialog or box: open a file into an image, save an image
// into a file. Each returns what happened (a failure of a kind, its reason, the messages the
// readers and writers raised in order, the cut flag, the size written) and shows nothing unless
// asked to show each message as it is raised (the viewer); lumatra-cli prints them.
#pragma once

#include <string>
#include <vector>

#include "codec/CodecOptions.h"
#include "image/DibImage.h"
#include "image/OperationMessages.h"
#include "res/dialogs/SaveRanges.h"

// The formats of the five documents; JPC and JP2 are both JPEG 2000.
enum class ImageFormat { bmp, jpg, jpp, jpeg2000, unsupported };

// The writer Save As picks for an extension (the text behind the last dot of the name, without
// the dot): one of "bmp", "BMP", "jpg", "JPG", "jpp", "JPP", "jpc", "JPC", "jp2", "JP2",
// compared exactly and case-sensitively; anything else ("Bmp", "jpeg", "j2k") is unsupported.
ImageFormat SaveFormatOfExtension(const char* ext);

// The library of the JPG format.
enum class JpegLibrary { own, ijg };
// From and to the Option dialog's choice (JPEGLIB_ORVO, JPEGLIB_IJG).
JpegLibrary JpegLibraryOf(int jpegLib);

enum class FailureKind {
  none,
  // The input: not there, not readable (permission, I/O), or its reader refused it.
  inputMissing,
  inputUnreadable,
  inputDamaged,
  // Nothing held to save.
  noImage,
  // The output: a name of no format this program writes; a picture its writer refuses (size,
  // memory); the file system's refusals.
  unsupportedType,
  cannotEncode,
  outputPermission,
  outputNoSpace,
  outputIo,
};
bool IsInputFailure(FailureKind kind);
bool IsOutputFailure(FailureKind kind);

struct OperationResult {
  FailureKind failure = FailureKind::none;
  // Why, in words: the system's error text where a file operation failed, else the format's.
  std::string reason;
  // errno of the failed file operation, else 0.
  int osError = 0;
  // Everything the viewer shows as boxes, in its order: notes (statistics, decoding time, the
  // decoder's header notes) and failures.
  std::vector<OperationMessage> messages;
  // Open: the picture was decoded from a cut stream (its reader made up data past the end).
  bool inputCut = false;
  // ... and that data ran out at a marker inside the file (a marker in mid-scan, damaged codes
  // that read on to EOI), not at the file's end.
  bool inputCutAtMarker = false;
  // Open: whether the document opens its window (a JPG window opens empty behind a failure).
  bool opensWindow = false;
  // Save: the bytes of the file written, where the writer tells (-1 otherwise).
  long long bytesWritten = -1;

  bool Succeeded() const { return failure == FailureKind::none; }
};

struct OpenRequest {
  std::string path;
  ImageFormat format = ImageFormat::bmp;
  JpegLibrary library = JpegLibrary::own;
  int threads = 0;  // OpenJPEG's workers (0: its default)
  // The viewer's way: each message is also shown as its box the moment it is raised.
  bool showAsRaised = false;
  // The own codec's path, threads and pool (JPG, JPP); by default the process's.
  orvo::CodecOptions codec = {};
};
// Fills image from the file; a failed open leaves the image as its reader left it.
OperationResult OpenImage(CDibImage& image, const OpenRequest& request);

struct SaveRequest {
  std::string path;
  ImageFormat format = ImageFormat::bmp;
  int quality = kDefaultQuality;  // JPG
  int ratio = kDefaultRatio;      // JPEG 2000
  JpegLibrary library = JpegLibrary::own;
  int threads = 0;  // OpenJPEG's workers (0: its default)
  bool showAsRaised = false;
  orvo::CodecOptions codec = {};  // as in OpenRequest
};
// Writes image into the file; the image is left as it was.
OperationResult SaveImage(CDibImage& image, const SaveRequest& request);

// OpenJPEG's workers for a JPEG 2000 open or save: the codec's count (the CPUs the process may use,
// its CPU quota included), or 0 (OpenJPEG's own setting) where the user set OPJ_NUM_THREADS.
// Left to itself the transcoder would start one for every CPU of the machine.
int OpenJpegThreads();

// The failure kind of an output errno: permission, no space, other I/O.
FailureKind OutputFailureOf(int osError);
