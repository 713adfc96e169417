// The bmpsuite files (good, questionable, bad, the bitmap array and the other bad files) through
// the whole program: each is loaded as it is, converted into the held form, or refused; whatever
// is held has every described byte inside its block and can be saved in every format, and the
// BMP written back reads as the same block. The table of outcomes is printed.
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/ScriptedHost.h"
#include "common/TestPaths.h"
#include "image/BmpConvert.h"
#include "image/DibImage.h"
#include "image/JpegLib.h"
#include "platform/ModulePath.h"

namespace {

const char* const kFolders[] = {"bmp/good", "bmp/questionable", "bmp/bad", "bmp/x", "bmp/bad-other"};

const char* FormName(BmpForm form) {
  switch (form) {
    case BmpForm::Held:
      return "loaded";
    case BmpForm::Converted:
      return "converted";
    case BmpForm::Refused:
      return "refused";
  }
  return "?";
}

// How the BMP reader classifies the file, from its DIB part alone.
BmpForm Classify(const std::string& file) {
  if (file.size() < 14 || file[0] != 'B' || file[1] != 'M') return BmpForm::Refused;
  DWORD offBits = 0;
  std::memcpy(&offBits, file.data() + 10, 4);
  return ReadDibBlock(reinterpret_cast<const BYTE*>(file.data()) + 14, static_cast<DWORD>(file.size() - 14), offBits)
      .form;
}

// Each save reports "" on success, else why not.
std::string SaveAs(CDibImage& image, const std::string& path, const std::string& ext, CScriptedHost& host) {
  host.ClearBoxes();
  if (ext == "bmp") return image.SaveBmp(path.c_str()) ? "" : "SaveBmp returned 0";
  if (ext == "jpp") return image.SaveJpp(path.c_str()) > 0 ? "" : "SaveJpp returned 0";
  if (ext == "jp2") return image.SaveJpeg2000(path.c_str(), 50) ? "" : "SaveJpeg2000 returned 0";
  g_nJpegLib = ext == "jpg" ? JPEGLIB_ORVO : JPEGLIB_IJG;
  image.SaveJpeg(path.c_str(), 75);
  g_nJpegLib = JPEGLIB_ORVO;
  const auto boxes = host.BoxTexts();
  if (ext == "jpg") return !boxes.empty() && boxes.back().rfind("nBytes = ", 0) == 0 ? "" : "box: " + boxes.back();
  return boxes.empty() ? "" : "box: " + boxes.back();
}

// Reads a written file back through the matching reader; "" when it holds a picture of that size.
std::string ReadBack(const std::string& path, const std::string& ext, int width, int height) {
  CScriptedHost quiet;
  ScopedHost scoped(quiet);
  CDibImage image;
  if (ext == "bmp") image.LoadBmp(path.c_str());
  if (ext == "jpp") image.LoadJpp(path.c_str());
  if (ext == "jp2") image.LoadJpeg2000(path.c_str());
  if (ext == "jpg") image.LoadJpegOwn(path.c_str());
  if (ext == "ijg.jpg") image.LoadJpegIjg(path.c_str());
  if (!image.HasImage()) return "unreadable";
  if (image.m_nWidth != width || image.m_nHeight != height) return "another size";
  return "";
}

TEST(BmpSuiteTest, EveryFileIsLoadedConvertedOrRefusedAndWhatIsHeldSavesInEveryFormat) {
  REQUIRE_CORPUS();
  const std::string scratch = testpaths::ScratchDir();
  SetModuleFilePathForTesting(scratch + "/lumatra");
  CScriptedHost host;
  ScopedHost scoped(host);
  const char* const formats[] = {"bmp", "jpg", "ijg.jpg", "jpp", "jp2"};

  std::map<std::string, int> counts;
  std::string table = "| file | outcome | held as | saved as bmp, jpg, jpg (IJG), jpp, jp2 |\n|---|---|---|---|\n";
  for (const char* folder : kFolders) {
    for (const std::string& path : testpaths::CorpusFiles(folder)) {
      const std::string name = path.substr(path.rfind(folder));
      SCOPED_TRACE(name);
      const std::string file = testpaths::ReadFile(path);
      const BmpForm form = Classify(file);
      CDibImage image;
      const BOOL loaded = image.LoadBmp(path.c_str());
      EXPECT_EQ(loaded != 0, form != BmpForm::Refused);
      ++counts[std::string(folder) + " " + FormName(form)];
      std::string heldAs = "-";
      std::string saved = "-";
      if (loaded) {
        const BITMAPINFOHEADER& info = *image.m_pInfo;
        heldAs = std::to_string(info.biWidth) + " x " + std::to_string(info.biHeight) + ", " +
                 std::to_string(info.biBitCount) + "-bit";
        if (form == BmpForm::Held) {
          EXPECT_EQ(image.m_dwDibSize, file.size() - 14);
          EXPECT_EQ(std::memcmp(image.m_pDib, file.data() + 14, image.m_dwDibSize), 0);
        }
        std::unique_ptr<BYTE[]> scratchRows;
        const BYTE* rows = image.Rows24(scratchRows);
        ASSERT_NE(rows, nullptr);
        const std::size_t rowBytes = std::size_t{CDibImage::Stride24(image.m_nWidth)} * image.m_nHeight;
        unsigned sum = 0;
        for (std::size_t i = 0; i < rowBytes; ++i) sum += rows[i];
        volatile unsigned kept = sum;  // the reads must happen
        (void)kept;

        saved.clear();
        for (const std::string ext : formats) {
          const std::string out = scratch + "/out." + ext;
          std::string problem = SaveAs(image, out, ext, host);
          if (problem.empty()) problem = ReadBack(out, ext, image.m_nWidth, image.m_nHeight);
          EXPECT_EQ(problem, "") << ext;
          saved += saved.empty() ? "" : ", ";
          saved += problem.empty() ? "ok" : problem;
          std::remove(out.c_str());
        }
        const std::string again = scratch + "/again.bmp";
        ASSERT_TRUE(image.SaveBmp(again.c_str()));
        CDibImage reread;
        ASSERT_TRUE(reread.LoadBmp(again.c_str()));
        ASSERT_EQ(reread.m_dwDibSize, image.m_dwDibSize);
        EXPECT_EQ(std::memcmp(reread.m_pDib, image.m_pDib, image.m_dwDibSize), 0);
      }
      table += "| " + name + " | " + FormName(form) + " | " + heldAs + " | " + saved + " |\n";
    }
  }
  std::printf("%s\n", table.c_str());
  for (const auto& [what, n] : counts) std::printf("%s: %d\n", what.c_str(), n);
  EXPECT_TRUE(host.Failures().empty());
}

}  // namespace
