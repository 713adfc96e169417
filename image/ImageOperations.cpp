#include "image/ImageOperations.h"

#include <cerrno>
#include <cstdlib>

#include "codec/CodecThreads.h"
#include "image/Jpeg2000.h"
#include "image/JpegLib.h"
#include "platform/File.h"
#include "platform/Mbs.h"

ImageFormat SaveFormatOfExtension(const char* ext) {
  static const struct {
    const char* ext;
    ImageFormat format;
  } kFormats[] = {
      {"bmp", ImageFormat::bmp},      {"BMP", ImageFormat::bmp},      {"jpg", ImageFormat::jpg},
      {"JPG", ImageFormat::jpg},      {"jpp", ImageFormat::jpp},      {"JPP", ImageFormat::jpp},
      {"jpc", ImageFormat::jpeg2000}, {"JPC", ImageFormat::jpeg2000}, {"jp2", ImageFormat::jpeg2000},
      {"JP2", ImageFormat::jpeg2000},
  };
  const auto* extension = reinterpret_cast<const unsigned char*>(ext ? ext : "");
  for (const auto& row : kFormats) {
    if (_mbscmp(extension, reinterpret_cast<const unsigned char*>(row.ext)) == 0) return row.format;
  }
  return ImageFormat::unsupported;
}

JpegLibrary JpegLibraryOf(int jpegLib) { return jpegLib == JPEGLIB_IJG ? JpegLibrary::ijg : JpegLibrary::own; }

int OpenJpegThreads() { return std::getenv("OPJ_NUM_THREADS") ? 0 : orvo::CodecThreadCount(); }

bool IsInputFailure(FailureKind kind) {
  return kind == FailureKind::inputMissing || kind == FailureKind::inputUnreadable || kind == FailureKind::inputDamaged;
}

bool IsOutputFailure(FailureKind kind) {
  return kind == FailureKind::unsupportedType || kind == FailureKind::cannotEncode ||
         kind == FailureKind::outputPermission || kind == FailureKind::outputNoSpace || kind == FailureKind::outputIo;
}

FailureKind OutputFailureOf(int osError) {
  switch (CFileException::OsErrorToException(osError)) {
    case CFileException::accessDenied:
      return FailureKind::outputPermission;
    case CFileException::diskFull:
      return FailureKind::outputNoSpace;
    default:
      return FailureKind::outputIo;
  }
}

namespace {

int LibraryNumber(JpegLibrary library) { return library == JpegLibrary::ijg ? JPEGLIB_IJG : JPEGLIB_ORVO; }

FailureKind InputFailureOf(int osError) {
  if (osError == ENOENT || osError == ENOTDIR) return FailureKind::inputMissing;
  return osError ? FailureKind::inputUnreadable : FailureKind::inputDamaged;
}

// The box that names a file the document could not read and the reason.
void ReportReadFailure(const std::string& path, const std::string& reason) {
  CString text;
  text.Format("Can not read %s: %s.", path.c_str(), reason.c_str());
  ReportMessage(MessageKind::failure, text, MB_OK);
}

// The box that names the file a save could not write and the reason, after whatever the writer
// itself has raised.
void ReportSaveFailure(const std::string& path, const std::string& reason) {
  CString text;
  text.Format("Can not save %s: %s.", path.c_str(), reason.c_str());
  ReportMessage(MessageKind::failure, text, MB_OK);
}

// The text of the failure the reader itself raised, if it raised one: its specific reason.
const OperationMessage* ReaderFailure(const MessageCollector& collector) {
  for (const OperationMessage& message : collector.Messages()) {
    if (message.kind == MessageKind::failure) return &message;
  }
  return nullptr;
}

// After one of the silent readers (BMP, JPP, JPEG 2000): a file that gave no image opens no
// window, and a box says why: the file layer's reason, else the format's; or none more where the
// reader has already said why (one reason per failed read).
void FinishSilentOpen(bool read, int osError, const std::string& path, const char* format, OperationResult& result,
                      const MessageCollector& collector) {
  result.opensWindow = read;
  if (read) return;
  if (const OperationMessage* said = ReaderFailure(collector); said && !osError) {
    result.failure = FailureKind::inputDamaged;
    result.reason = said->text;
    return;
  }
  if (!osError) {
    CFile probe;  // a reader that never opened the file itself left no reason
    probe.Open(path.c_str(), CFile::modeRead);
    osError = GetLastFileFailure().osError;
  }
  result.osError = osError;
  result.failure = InputFailureOf(osError);
  if (osError) {
    result.reason = FileErrorText(osError).str();
  } else {
    result.reason = std::string("it is not a ") + format + " file that this program can read";
  }
  ReportReadFailure(path, result.reason);
}

}  // namespace

OperationResult OpenImage(CDibImage& image, const OpenRequest& request) {
  OperationResult result;
  MessageCollector collector(request.showAsRaised);
  ClearLastFileFailure();
  const std::string& path = request.path;
  switch (request.format) {
    case ImageFormat::bmp: {
      const bool read = image.LoadBmp(path.c_str()) == TRUE;
      FinishSilentOpen(read, GetLastFileFailure().osError, path, "BMP", result, collector);
      break;
    }
    case ImageFormat::jpp: {
      const bool read = image.LoadJpp(path.c_str(), request.codec) == TRUE;
      FinishSilentOpen(read, GetLastFileFailure().osError, path, "JPP", result, collector);
      break;
    }
    case ImageFormat::jpeg2000: {
      Jpeg2000Outcome outcome;
      const bool read = image.LoadJpeg2000(path.c_str(), &outcome, request.threads) == TRUE;
      // The temporary BMP's reader may have failed in the file layer instead.
      const int osError = outcome.osError ? outcome.osError : GetLastFileFailure().osError;
      FinishSilentOpen(read, osError, path, "JPEG 2000", result, collector);
      break;
    }
    case ImageFormat::jpg: {
      // The JPEG readers say why a file is refused, and the window opens empty behind their
      // boxes; what they cannot say is why the file itself could not be read or held.
      image.LoadJpeg(CString(path.c_str()), LibraryNumber(request.library), request.codec);
      result.opensWindow = true;
      const int osError = GetLastFileFailure().osError;
      // A failed IJG read can leave a 0 x 0 picture behind: that is no image either.
      if (!image.HasImage() || image.m_nWidth <= 0 || image.m_nHeight == 0) {
        result.osError = osError;
        result.failure = InputFailureOf(osError);
        result.reason = osError ? FileErrorText(osError).str() : std::string("it is not a JPG file this library reads");
        if (!image.HasImage() && osError) ReportReadFailure(path, result.reason);
      }
      break;
    }
    case ImageFormat::unsupported:
      result.failure = FailureKind::inputDamaged;
      result.reason = "no reader for this type";
      break;
  }
  result.inputCut = image.IsInputCut();
  result.inputCutAtMarker = image.IsInputCutAtMarker();
  // After the reader's own boxes: the picture opens, and one more box says what it lacks.
  if (result.inputCut && result.opensWindow) {
    ReportMessage(MessageKind::note,
                  result.inputCutAtMarker
                      ? "The picture data of this file is damaged: the rest of the picture is filled."
                      : "The file ends before its picture does: the rest of the picture is filled.");
  }
  result.messages = collector.Take();
  return result;
}

OperationResult SaveImage(CDibImage& image, const SaveRequest& request) {
  OperationResult result;
  MessageCollector collector(request.showAsRaised);
  const std::string& path = request.path;
  const std::string noImage = "there is no image to save";
  // A failed save ends with a box naming the file and the reason, after the writer's own boxes.
  // The writers that say nothing of their own (BMP, JPEG 2000) get it for any failure; the
  // others for a failure of the file layer, the reason they cannot give.
  ClearLastFileFailure();
  const auto fail = [&](FailureKind kind, std::string reason, bool box) {
    result.failure = kind;
    result.reason = std::move(reason);
    if (box) ReportSaveFailure(path, result.reason);
  };
  const auto failOfFileLayer = [&](const char* otherwise, bool boxWithoutReason) {
    const int osError = GetLastFileFailure().osError;
    result.osError = osError;
    if (!image.HasImage()) {
      fail(FailureKind::noImage, noImage, boxWithoutReason);
    } else if (osError) {
      fail(OutputFailureOf(osError), FileErrorText(osError).str(), true);
    } else {
      fail(FailureKind::cannotEncode, otherwise, boxWithoutReason);
    }
  };
  switch (request.format) {
    case ImageFormat::bmp:
      if (image.SaveBmp(path.c_str())) {
        result.bytesWritten = static_cast<long long>(image.m_dwDibSize) + 14;
      } else {
        failOfFileLayer("it could not be written", true);
      }
      break;
    case ImageFormat::jpg: {
      const bool written =
          image.SaveJpeg(CString(path.c_str()), request.quality, LibraryNumber(request.library), request.codec);
      // The writers have said why; the file layer's reason follows where it failed.
      result.osError = GetLastFileFailure().osError;
      if (result.osError) {
        fail(OutputFailureOf(result.osError), FileErrorText(result.osError).str(), true);
      } else if (!written) {
        fail(image.HasImage() ? FailureKind::cannotEncode : FailureKind::noImage,
             image.HasImage() ? "the picture could not be encoded" : noImage, false);
      }
      break;
    }
    case ImageFormat::jpp: {
      const int nBytes = image.SaveJpp(path.c_str(), request.codec);
      if (nBytes > 0) {
        result.bytesWritten = nBytes;
      } else {
        failOfFileLayer("the picture could not be encoded", false);
      }
      break;
    }
    case ImageFormat::jpeg2000: {
      Jpeg2000Outcome outcome;
      if (!image.SaveJpeg2000(path.c_str(), request.ratio, &outcome, request.threads)) {
        result.osError = outcome.osError;
        if (!image.HasImage()) {
          fail(FailureKind::noImage, noImage, true);
        } else if (outcome.pixelLimit) {
          fail(FailureKind::cannotEncode, outcome.reason, true);
        } else if (outcome.osError) {
          fail(OutputFailureOf(outcome.osError), outcome.reason, true);
        } else {
          fail(outcome.outputFailed ? FailureKind::outputIo : FailureKind::cannotEncode,
               outcome.reason.empty() ? "the JPEG 2000 transcoder could not write it" : outcome.reason, true);
        }
      }
      break;
    }
    case ImageFormat::unsupported:
      ReportMessage(MessageKind::failure, "unsupported file type !", MB_OK);
      result.failure = FailureKind::unsupportedType;
      result.reason = "unsupported file type";
      break;
  }
  result.messages = collector.Take();
  return result;
}
