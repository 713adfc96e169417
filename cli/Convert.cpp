#include "cli/Convert.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "cli/ExitStatus.h"
#include "cli/StdStreams.h"
#include "image/BmpInBands.h"
#include "image/BmpToJpeg2000.h"
#include "image/BmpWriteAhead.h"
#include "image/DocTemplates.h"
#include "image/ImageOperations.h"
#include "image/Jpeg2000ToBmp.h"
#include "image/JpegLayout.h"
#include "platform/PathParts.h"
#include "platform/headless/ConsoleHost.h"

namespace {

constexpr const char* kStdio = "-";

struct FileState {
  bool exists = false;
  int error = 0;
  struct stat st {};
};

// As the save dialog does: a name typed without an extension gets the default one.
std::string WithDefaultExtension(const std::string& path, const std::string& defExt) {
  if (FileNameOf(path).find('.') != std::string::npos || defExt.empty()) return path;
  return path + "." + defExt;
}

// An existing file that is not a regular one (a device, a FIFO, after links) keeps its name: a
// default extension would make a new file beside it.
bool KeepsItsName(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

FileState StatOf(const std::string& path) {
  FileState state;
  state.exists = ::stat(path.c_str(), &state.st) == 0;
  if (!state.exists) state.error = errno;
  return state;
}

// "JPG" from "JPG Files (*.jpg)".
std::string FormatName(const DocTemplateEntry& entry) {
  const std::string filter = GetDocString(entry, filterName).str();
  return filter.substr(0, filter.find(' '));
}

// How messages name a file: quoted, or the stream it stands for.
std::string Named(const std::string& path, const char* stream) {
  return path == kStdio ? std::string(stream) : "'" + path + "'";
}

void Fail(const std::string& message) { std::fprintf(stderr, "lumatra-cli: %s\n", message.c_str()); }

// Why the save failed, from its result: the output type (type: the one given apart from the
// name, if any), the file system's refusal of the target or its folder (by the error it gave),
// or the writer's own word.
std::string WhyNotWritten(const std::string& path, const std::string& type, const OperationResult& saved) {
  const std::string named = ExtensionOf(path);
  const std::string ext = named.empty() ? type : named;
  if (saved.failure == FailureKind::unsupportedType) {
    return "unsupported output type '" + ext + "' (use bmp, jpg, jpp, jpc or jp2, all in lower or all in upper case)";
  }
  const std::string folder = FolderOf(path);
  switch (saved.osError) {
    case 0:
      break;
    case EISDIR:
      return "it is a folder";
    case ENOENT:
      // The folder is there, but nothing can be created in it (a file system such as /proc).
      if (StatOf(folder).exists) return "cannot create files in '" + folder + "': " + std::strerror(saved.osError);
      return "no folder '" + folder + "'";
    case ENOTDIR:
      return "'" + folder + "' is not a folder";
    case EACCES:
    case EPERM:
    case EROFS:
    case EOPNOTSUPP:
      return "cannot create files in '" + folder + "': " + std::strerror(saved.osError);
    default:
      return saved.reason;
  }
  if (!saved.reason.empty() && saved.messages.empty()) return saved.reason;
  return saved.messages.empty() ? "the writer failed" : "the writer failed (see its message above)";
}

// Whether trying again (elsewhere) can help: the file system refused the output (permission, no
// space, an I/O error), or the output's place is missing. A name of no format, or a picture the
// writer cannot encode, fails the same way everywhere.
ExitStatus SaveFailureStatus(const OperationResult& saved) {
  switch (saved.failure) {
    case FailureKind::unsupportedType:
    case FailureKind::cannotEncode:
    case FailureKind::noImage:
      return saved.osError != 0 ? kExitOutputFailed : kExitInputFailed;
    default:
      return kExitOutputFailed;
  }
}

// The boxes of an operation, as the viewer would show them; --quiet leaves out the notes.
void PrintMessages(const OperationResult& result, bool quiet) {
  for (const OperationMessage& message : result.messages) {
    if (quiet && message.kind == MessageKind::note) continue;
    const std::string box =
        FormatConsoleBox(message.text.c_str(), message.ownCaption ? message.caption.c_str() : nullptr);
    std::fprintf(stderr, "%s\n", box.c_str());
  }
  std::fflush(stderr);
}

// A file that can be opened for reading, or why not.
bool CheckReadable(const std::string& path) {
  const FileState input = StatOf(path);
  if (!input.exists) {
    Fail("cannot open '" + path + "': " + std::strerror(input.error));
    return false;
  }
  if (S_ISDIR(input.st.st_mode)) {
    Fail("cannot open '" + path + "': it is a folder");
    return false;
  }
  if (std::FILE* probe = std::fopen(path.c_str(), "rb")) {
    std::fclose(probe);
    return true;
  }
  const int error = errno;
  Fail("cannot open '" + path + "': " + std::strerror(error));
  return false;
}

// The library that reads the input: for auto, OrvoJpegLib where its header check takes the
// layout. Writing is always OrvoJpegLib's under auto.
JpegLibrary ReadingLibrary(JpegLibChoice choice, ImageFormat format, const std::string& path) {
  switch (choice) {
    case JpegLibChoice::ijg:
      return JpegLibrary::ijg;
    case JpegLibChoice::own:
      return JpegLibrary::own;
    case JpegLibChoice::automatic:
      if (format != ImageFormat::jpg) return JpegLibrary::own;
      return ProbeJpegLayout(path).ownDecodes ? JpegLibrary::own : JpegLibrary::ijg;
  }
  return JpegLibrary::own;
}

// After OrvoJpegLib refused a file: the IJG library's word on it, if it reads the layout.
void HintOtherLibrary(const std::string& path) {
  const std::string hint = OtherLibraryHint(path, "use --lib ijg or --lib auto");
  if (!hint.empty()) Fail(hint);
}

}  // namespace

int ConvertOne(const ConvertRequest& request) {
  const bool fromStdin = request.input == kStdio;
  const bool toStdout = request.output == kStdio;
  // A save dialog takes no empty name: "dir/" would otherwise become the hidden file "dir/.bmp".
  if (request.output.empty() || request.output.back() == '/') {
    Fail("'" + request.output + "' names a folder, not a file to write");
    return 1;
  }
  std::string error;
  CStdinFile stdinFile;
  std::string inputPath = request.input;
  if (fromStdin) {
    if (!stdinFile.Read(error)) {
      Fail(error);
      return 1;
    }
    inputPath = stdinFile.Path();
  } else if (!CheckReadable(request.input)) {
    return 1;
  }
  CStdoutStaging staging;
  if (toStdout && !staging.Prepare(request.toExt, error)) {
    Fail(error);
    return kExitOutputFailed;
  }

  const DocTemplateEntry& entry =
      MatchDocTemplate(fromStdin ? ("-." + request.fromExt).c_str() : request.input.c_str());
  // As the save dialog does: a name without an extension gets the default one, "bmp"; a name
  // that must stay as it is (standard output's memory file, a device, a FIFO) is saved as the
  // type given apart, Save As's default BMP unless --to names another.
  const std::string saveName = toStdout ? staging.Target() : request.output;
  const std::string saveType = toStdout                  ? staging.Type()
                               : !KeepsItsName(saveName) ? std::string()
                               : request.toExt.empty()   ? std::string("bmp")
                                                         : request.toExt;
  SaveRequest save;
  save.path = saveType.empty() ? WithDefaultExtension(saveName, "bmp") : saveName;
  const std::string named = ExtensionOf(save.path);
  save.format = SaveFormatOfExtension((named.empty() ? saveType : named).c_str());
  if (request.quality) save.quality = *request.quality;
  if (request.ratio) save.ratio = *request.ratio;
  save.library = request.jpegLib == JpegLibChoice::ijg ? JpegLibrary::ijg : JpegLibrary::own;
  save.threads = request.threads;
  save.codec.threads = request.codecThreads;
  OpenRequest open{inputPath, entry.format, ReadingLibrary(request.jpegLib, entry.format, inputPath), request.threads};
  open.codec.threads = request.codecThreads;
  CDibImage image;
  // A BMP file from our own decoder is written while the picture decodes; a BMP file for our own
  // encoder is read as it is coded; a BMP file of a JPEG 2000 file is the transcoder's own, and a
  // BMP file for a JPEG 2000 file is read by the transcoder itself. Each is the open and the save.
  std::optional<OperationResult> savedAhead;
  std::optional<ConvertedInBands> banded;
  if (!toStdout && (save.format == ImageFormat::jpg || save.format == ImageFormat::jpp)) {
    banded = ConvertBmpInBands(open, save);
  } else if (!toStdout && save.format == ImageFormat::bmp) {
    banded = ConvertJpeg2000ToBmp(open, save);  // the transcoder's BMP is the file
  } else if (!toStdout && save.format == ImageFormat::jpeg2000 && !named.empty()) {
    banded = ConvertBmpToJpeg2000(open, save);  // the transcoder reads the BMP file itself
  }
  const OperationResult opened = banded ? banded->opened
                                 : !toStdout && save.format == ImageFormat::bmp
                                     ? OpenImageWritingBmp(image, open, save.path, savedAhead)
                                     : OpenImage(image, open);
  PrintMessages(opened, request.quiet);
  // A failed IJG read can leave a 0 x 0 picture behind: that is no image either.
  if (!banded && (!opened.Succeeded() || !opened.opensWindow || !image.HasImage() || image.m_nWidth <= 0 ||
                  image.m_nHeight == 0)) {
    Fail("cannot read " + Named(request.input, "standard input") + " as a " + FormatName(entry) + " file");
    if (entry.format == ImageFormat::jpg && open.library == JpegLibrary::own) HintOtherLibrary(inputPath);
    return IsOutputFailure(opened.failure) ? kExitOutputFailed : kExitInputFailed;
  }
  // The picture is held even when the file was cut short; a conversion refuses to pass that on.
  if (opened.inputCut) {
    Fail("cannot read " + Named(request.input, "standard input") + " whole: " +
         (opened.inputCutAtMarker ? "its picture data is damaged" : "the file ends before its picture data does"));
    return 1;
  }

  // The transcoder tells JP2 from a code stream by the name it writes: a device or FIFO whose
  // name says neither gets the file through a memory file named as the type says.
  CStdoutStaging named2000;
  const bool through2000 = !toStdout && named.empty() && save.format == ImageFormat::jpeg2000;
  if (through2000) {
    if (!named2000.Prepare(saveType, error)) {
      Fail(error);
      return kExitOutputFailed;
    }
    save.path = named2000.Target();
  }
  const OperationResult saved = banded ? banded->saved : savedAhead ? *savedAhead : SaveImage(image, save);
  PrintMessages(saved, request.quiet);
  if (!saved.Succeeded()) {
    Fail((toStdout ? std::string("standard output") : "'" + save.path + "'") +
         " not written: " + WhyNotWritten(save.path, saveType, saved));
    return SaveFailureStatus(saved);
  }
  if (toStdout && !staging.CopyToStdout(error)) {
    Fail(error);
    return kExitOutputFailed;
  }
  if (through2000 && !named2000.CopyTo(request.output, error)) {
    Fail("'" + request.output + "' not written: " + error);
    return kExitOutputFailed;
  }
  return kExitDone;
}
