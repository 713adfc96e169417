#include "cli/Convert.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cli/StdStreams.h"
#include "image/DocTemplates.h"
#include "image/Documents.h"
#include "image/JpegLayout.h"
#include "image/JpegLib.h"
#include "platform/File.h"
#include "platform/FileDialog.h"
#include "platform/dialog/Dialog.h"
#include "platform/headless/ConsoleHost.h"
#include "res/dialogs/DialogIds.h"

namespace {

constexpr const char* kStdio = "-";

// As the save dialog does: a name typed without an extension gets the default one.
std::string WithDefaultExtension(const std::string& path, const std::string& defExt) {
  const size_t slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.find('.') != std::string::npos || defExt.empty()) return path;
  return path + "." + defExt;
}

// The console host, answering the save dialog with the target and the parameter dialogs with
// the values given on the command line (or their presets, by pressing OK untouched).
class CCliHost : public CConsoleHost {
 public:
  CCliHost(const ConvertRequest& request, std::string target) : m_request(request), m_strTarget(std::move(target)) {
    SetQuiet(request.quiet);
  }

  INT_PTR DoModalFileDialog(CFileDialog& dialog) override {
    const std::string path = WithDefaultExtension(m_strTarget, dialog.m_strDefExt);
    dialog.m_strPathName = path;
    m_strSavedPath = path;
    return IDOK;
  }

  INT_PTR DoModalDialog(CDialog& dialog) override {
    std::optional<int> value;
    if (dialog.GetTemplateId() == IDD_QUALITY) {
      value = m_request.quality;
    } else if (dialog.GetTemplateId() == IDD_RATIO) {
      value = m_request.ratio;
    } else {
      dialog.PressEscape();
      return dialog.GetModalResult();
    }
    if (value) dialog.MoveSlider(IDC_SLIDER, *value, TB_THUMBPOSITION);
    dialog.ClickButton(IDOK);
    return dialog.GetModalResult();
  }

  int MessageBox(const char* text, const char* caption, UINT style) override {
    ++m_nBoxes;
    if (!IsInformational(text)) ++m_nFailureBoxes;
    return CConsoleHost::MessageBox(text, caption, style);
  }

  const std::string& SavedPath() const { return m_strSavedPath; }
  int BoxesShown() const { return m_nBoxes; }
  int FailureBoxesShown() const { return m_nFailureBoxes; }

 private:
  int m_nBoxes = 0;
  int m_nFailureBoxes = 0;
  const ConvertRequest& m_request;
  std::string m_strTarget;
  std::string m_strSavedPath;
};

struct FileState {
  bool exists = false;
  int error = 0;
  struct stat st {};
};

FileState StatOf(const std::string& path) {
  FileState state;
  state.exists = ::stat(path.c_str(), &state.st) == 0;
  if (!state.exists) state.error = errno;
  return state;
}

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// Created, or replaced (a new file renamed over it, or the old one rewritten). A device or a FIFO
// is written in place and keeps no trace of it: there the writer's word is all there is.
bool WasWritten(const FileState& before, const FileState& after, bool writerFailed) {
  if (after.exists && !S_ISREG(after.st.st_mode) && !S_ISDIR(after.st.st_mode)) return !writerFailed;
  if (!after.exists || !S_ISREG(after.st.st_mode)) return false;
  if (!before.exists) return true;
  return before.st.st_ino != after.st.st_ino || before.st.st_dev != after.st.st_dev ||
         !SameTime(before.st.st_mtim, after.st.st_mtim) || !SameTime(before.st.st_ctim, after.st.st_ctim);
}

std::string ExtensionOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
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

// Why Save As left OUT unwritten, as far as the file system can tell.
std::string WhyNotWritten(const std::string& path, bool writerSpoke) {
  const std::string ext = ExtensionOf(path);
  if (SaveTargetOfExtension(ext.c_str()) == SaveTarget::unsupported) {
    return "unsupported output type '" + ext + "' (use bmp, jpg, jpp, jpc or jp2, all in lower or all in upper case)";
  }
  const FileState target = StatOf(path);
  if (target.exists && S_ISDIR(target.st.st_mode)) return "it is a folder";
  const std::string folder = FolderOf(path);
  const FileState dir = StatOf(folder);
  if (!dir.exists) return "no folder '" + folder + "'";
  if (!S_ISDIR(dir.st.st_mode)) return "'" + folder + "' is not a folder";
  // Can anything be created there? (Permission bits alone don't tell for root or read-only mounts.)
  std::string probe = folder + "/.lumatra-cli-XXXXXX";
  const int fd = ::mkstemp(probe.data());
  if (fd < 0) {
    const int error = errno;
    return "cannot create files in '" + folder + "': " + std::strerror(error);
  }
  ::close(fd);
  ::unlink(probe.c_str());
  return writerSpoke ? "the writer failed (see its message above)" : "the writer failed";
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

bool IsJpgTemplate(const DocTemplateEntry& entry) { return &entry == &DocTemplates()[0]; }

// The library that reads the input: for auto, OrvoJpegLib where its header check takes the
// layout. Writing is always OrvoJpegLib's under auto.
int ReadingLibrary(JpegLibChoice choice, const DocTemplateEntry& entry, const std::string& path) {
  switch (choice) {
    case JpegLibChoice::ijg:
      return JPEGLIB_IJG;
    case JpegLibChoice::own:
      return JPEGLIB_ORVO;
    case JpegLibChoice::automatic:
      if (!IsJpgTemplate(entry)) return JPEGLIB_ORVO;
      return ProbeJpegLayout(path).ownDecodes ? JPEGLIB_ORVO : JPEGLIB_IJG;
  }
  return JPEGLIB_ORVO;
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
    return 1;
  }

  const DocTemplateEntry& entry =
      MatchDocTemplate(fromStdin ? ("-." + request.fromExt).c_str() : request.input.c_str());
  g_nJpegLib = ReadingLibrary(request.jpegLib, entry, inputPath);
  CCliHost host(request, toStdout ? staging.Target() : request.output);
  ScopedHost installed(host);

  std::unique_ptr<CDocument> doc = entry.createDocument();
  auto* imageDoc = dynamic_cast<CImageDoc*>(doc.get());
  const bool opened = doc->OnOpenDocument(inputPath.c_str());
  CDibImage* image = opened && imageDoc ? &imageDoc->m_image : nullptr;
  // A failed IJG read can leave a 0 x 0 picture behind: that is no image either.
  if (!image || !image->HasImage() || image->m_nWidth <= 0 || image->m_nHeight == 0) {
    Fail("cannot read " + Named(request.input, "standard input") + " as a " + FormatName(entry) + " file");
    if (IsJpgTemplate(entry) && g_nJpegLib == JPEGLIB_ORVO) HintOtherLibrary(inputPath);
    return 1;
  }
  // The picture is held even when the file was cut short; a conversion refuses to pass that on.
  if (imageDoc->IsInputCut()) {
    Fail("cannot read " + Named(request.input, "standard input") + " whole: " +
         (imageDoc->IsInputCutAtMarker() ? "its picture data is damaged"
                                         : "the file ends before its picture data does"));
    return 1;
  }
  if (request.jpegLib == JpegLibChoice::automatic) g_nJpegLib = JPEGLIB_ORVO;

  // The save dialog's default extension is "bmp".
  std::string target = WithDefaultExtension(toStdout ? staging.Target() : request.output, "bmp");
  const FileState before = StatOf(target);
  const int boxesBefore = host.BoxesShown();
  const int failuresBefore = host.FailureBoxesShown();
  ClearLastFileFailure();
  doc->OnCmdMsg(ID_FILE_SAVE_AS);
  if (!host.SavedPath().empty()) target = host.SavedPath();
  const bool writerFailed = host.FailureBoxesShown() > failuresBefore || GetLastFileFailure().osError != 0;
  if (!WasWritten(before, StatOf(target), writerFailed)) {
    const std::string reason = WhyNotWritten(target, host.BoxesShown() > boxesBefore);
    Fail((toStdout ? std::string("standard output") : "'" + target + "'") + " not written: " + reason);
    return 1;
  }
  if (toStdout && !staging.CopyToStdout(error)) {
    Fail(error);
    return 1;
  }
  return 0;
}
