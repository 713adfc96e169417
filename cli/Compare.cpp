#include "cli/Compare.h"

#include <getopt.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cli/CompareReport.h"
#include "cli/Options.h"
#include "image/DibImage.h"
#include "image/DocTemplates.h"
#include "image/ImageOperations.h"
#include "platform/TempFileRegistry.h"
#include "tools/Picture24.h"
#include "tools/Psnr.h"

namespace {

using Clock = std::chrono::steady_clock;
double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The held image as 24-bit rows; an empty picture when nothing is held.
tools::Picture24 HeldPicture(const CDibImage& image) {
  tools::Picture24 picture;
  if (!image.HasImage() || image.m_nWidth <= 0 || image.m_nHeight <= 0) return picture;
  // Declared out here so that it outlives the copy below, in case bits points into it.
  std::unique_ptr<BYTE[]> scratch;
  const BYTE* bits = image.Rows24(scratch);
  if (bits == nullptr) return picture;
  picture = tools::Picture24(image.m_nWidth, image.m_nHeight);
  // The length comes from the Picture24, so the rows from Rows24 must have the same stride and
  // height.
  std::memcpy(picture.rows.data(), bits, picture.rows.size());
  return picture;
}

// One codec as the program runs it: Save As of the held image to a file, and Open of that file
// into a new holder.
struct Codec {
  const char* name;
  const char* settingLetter;  // "q" or "r"
  // Must not be empty: the warm-up run takes the first one.
  std::vector<int> settings;
  const char* extension;
  std::function<bool(CDibImage&, const std::string&, int)> save;
  std::function<bool(CDibImage&, const std::string&)> open;
};

std::vector<Codec> Codecs() {
  return {
      {"OrvoJpegLib JPEG",
       "q",
       {10, 20, 30, 40, 50, 60, 70, 75, 80, 85, 90, 95, 100},
       "jpg",
       [](CDibImage& image, const std::string& path, int q) {
         // The call's outcome is not looked at here; a save that wrote no file shows up in
         // RunPoint, when stat does not find it.
         image.SaveJpegOwn(CString(path.c_str()), q);
         return true;
       },
       [](CDibImage& image, const std::string& path) {
         image.LoadJpegOwn(CString(path.c_str()));
         return image.HasImage() == TRUE;
       }},
      {"IJG JPEG",
       "q",
       {10, 20, 30, 40, 50, 60, 70, 75, 80, 85, 90, 95, 100},
       "jpg",
       [](CDibImage& image, const std::string& path, int q) {
         image.SaveJpegIjg(CString(path.c_str()), q);
         return true;
       },
       [](CDibImage& image, const std::string& path) {
         image.LoadJpegIjg(CString(path.c_str()));
         return image.HasImage() == TRUE;
       }},
      // The program saves JPP at one quality only.
      {"JPP",
       "q",
       {50},
       "jpp",
       [](CDibImage& image, const std::string& path, int) { return image.SaveJpp(path.c_str()) > 0; },
       [](CDibImage& image, const std::string& path) { return image.LoadJpp(path.c_str()) == TRUE; }},
      {"JPEG 2000",
       "r",
       {300, 200, 150, 100, 75, 50, 30, 20, 10, 5},
       "jpc",
       [](CDibImage& image, const std::string& path, int r) { return image.SaveJpeg2000(path.c_str(), r) == TRUE; },
       [](CDibImage& image, const std::string& path) { return image.LoadJpeg2000(path.c_str()) == TRUE; }},
  };
}

// Where the codecs' files are made: memory files named by their descriptors, one per extension,
// so that nothing is left in TMPDIR whatever ends the program. Where memory files cannot be
// named, a private folder in TMPDIR that the interrupt handler removes with its files.
class CCompareScratch {
 public:
  CCompareScratch() = default;
  ~CCompareScratch() {
    for (const auto& [ext, fd] : m_files) ::close(fd);
    for (const auto& [ext, slot] : m_slots) {
      std::remove((m_folder + "/picture." + ext).c_str());
      tempfiles::Unregister(slot);
    }
    if (!m_folder.empty()) ::rmdir(m_folder.c_str());
    tempfiles::Unregister(m_folderSlot);
  }
  CCompareScratch(const CCompareScratch&) = delete;
  CCompareScratch& operator=(const CCompareScratch&) = delete;

  // The empty file a codec of this extension saves into; empty when none can be had.
  std::string Empty(const std::string& ext) {
    if (m_folder.empty()) {
      auto it = m_files.find(ext);
      if (it == m_files.end()) {
        const int fd = ::memfd_create(("lumatra-compare." + ext).c_str(), MFD_CLOEXEC);
        if (fd >= 0 && ::access(("/proc/self/fd/" + std::to_string(fd)).c_str(), R_OK | W_OK) == 0) {
          it = m_files.emplace(ext, fd).first;
        } else if (fd >= 0) {
          ::close(fd);  // without /proc mounted the name leads nowhere
        }
      }
      if (it != m_files.end()) {
        if (::ftruncate(it->second, 0) != 0) return std::string();
        return "/proc/self/fd/" + std::to_string(it->second);
      }
      if (!MakeFolder()) return std::string();
    }
    const std::string path = m_folder + "/picture." + ext;
    std::remove(path.c_str());
    if (m_slots.find(ext) == m_slots.end()) m_slots.emplace(ext, tempfiles::Register(path.c_str()));
    return path;
  }

 private:
  bool MakeFolder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/lumatra-compare-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) return false;
    m_folder = pattern;
    m_folderSlot = tempfiles::Register(m_folder.c_str());
    return true;
  }

  std::map<std::string, int> m_files;  // extension -> memory file
  std::string m_folder;
  int m_folderSlot = -1;
  std::map<std::string, int> m_slots;  // extension -> the named file's registry slot
};

bool RunPoint(const Codec& codec, int setting, CDibImage& source, const tools::Picture24& original,
              CCompareScratch& scratch, ComparePoint& point) {
  const std::string path = scratch.Empty(codec.extension);
  if (path.empty()) return false;
  auto start = Clock::now();
  if (!codec.save(source, path, setting)) return false;
  point.saveMs = MillisecondsSince(start);
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return false;
  point.bytes = static_cast<size_t>(info.st_size);
  CDibImage reopened;
  start = Clock::now();
  const bool opened = codec.open(reopened, path);
  point.openMs = MillisecondsSince(start);
  if (!opened) return false;
  point.psnr = tools::Psnr(original, HeldPicture(reopened));
  return true;
}

}  // namespace

namespace {

enum CompareOptionId { kCsv = 256, kJson, kPlot };

const struct option kCompareOptions[] = {
    {"csv", no_argument, nullptr, kCsv},
    {"json", no_argument, nullptr, kJson},
    {"plot", required_argument, nullptr, kPlot},
    {"help", no_argument, nullptr, 'h'},
    {nullptr, 0, nullptr, 0},
};
const char kCompareShortOptions[] = ":h";

struct CompareLine {
  bool help = false;
  std::string input, plot;
  CompareFormat format = CompareFormat::kTable;
};

// compare's arguments, argv[first..argc), with getopt_long as convert's: the same option forms
// (--plot FILE, --plot=FILE, options before or after IMAGE) and the same messages.
bool ParseCompareLine(int argc, char** argv, int first, CompareLine& line, std::string& error) {
  // The command stands in for argv[0].
  const int count = argc - first + 1;
  char** args = argv + first - 1;
  ::opterr = 0;
  ::optind = 0;
  for (;;) {
    const int id = ::getopt_long(count, args, kCompareShortOptions, kCompareOptions, nullptr);
    if (id == -1) break;
    switch (id) {
      case kCsv:
        line.format = CompareFormat::kCsv;
        break;
      case kJson:
        line.format = CompareFormat::kJson;
        break;
      case kPlot:
        line.plot = ::optarg;
        if (line.plot.empty()) {
          error = "empty file name for --plot";
          return false;
        }
        break;
      case 'h':
        line.help = true;
        return true;
      default:
        error = GetoptErrorText(id, args[::optind - 1], kCompareOptions, kCompareShortOptions);
        return false;
    }
  }
  const int images = count - ::optind;
  if (images != 1) {
    error = images == 0 ? "compare needs IMAGE" : "compare takes one IMAGE";
    return false;
  }
  line.input = args[::optind];
  return true;
}

}  // namespace

int RunCompare(int argc, char** argv, int first) {
  CompareLine line;
  std::string error;
  if (!ParseCompareLine(argc, argv, first, line, error)) {
    std::fprintf(stderr, "lumatra-cli: %s\nTry 'lumatra-cli --help' for more information.\n", error.c_str());
    return 2;
  }
  if (line.help) {
    std::fputs(UsageText(), stdout);
    return 0;
  }
  const std::string& input = line.input;
  const std::string& plot = line.plot;
  const CompareFormat format = line.format;

  // The readers' and codecs' messages (load times, statistics) would fill the table: collected
  // here, never shown.
  MessageCollector quiet;

  // Opened as the viewer's Open opens it: the template by extension.
  CDibImage source;
  const bool opened = OpenImage(source, {input, MatchDocTemplate(input.c_str()).format}).Succeeded();
  const tools::Picture24 original = opened ? HeldPicture(source) : tools::Picture24();
  if (original.rows.empty()) {
    std::fprintf(stderr, "lumatra-cli compare: cannot read %s as a picture\n", input.c_str());
    return 1;
  }
  CCompareScratch scratch;

  CompareResult result;
  result.image = input;
  result.width = original.width;
  result.height = original.height;
  const std::vector<Codec> codecs = Codecs();
  // One untimed run of each codec first, so that the first row does not carry the cost of
  // first-touched memory and lazily built tables.
  for (const Codec& codec : codecs) {
    ComparePoint warm;
    RunPoint(codec, codec.settings.front(), source, original, scratch, warm);
  }
  for (const Codec& codec : codecs) {
    for (int setting : codec.settings) {
      ComparePoint point;
      point.codec = codec.name;
      point.setting = codec.settingLetter + std::to_string(setting);
      if (RunPoint(codec, setting, source, original, scratch, point)) {
        result.points.push_back(point);
      } else {
        std::fprintf(stderr, "lumatra-cli compare: %s at %s failed\n", codec.name, point.setting.c_str());
      }
    }
  }
  PrintCompare(stdout, result, format);
  if (!plot.empty()) {
    if (!WriteComparePlot(plot, result)) {
      std::fprintf(stderr, "lumatra-cli compare: cannot write %s\n", plot.c_str());
      return 1;
    }
    // The chart's name goes with the table only: CSV and JSON stay machine-readable.
    if (format == CompareFormat::kTable) std::printf("\nrate-distortion chart: %s\n", plot.c_str());
  }
  return result.points.empty() ? 1 : 0;
}
