// The recorded answers of the IJG library that a build without the library replays: a question
// tells inputs apart by every byte and setting that matters and by nothing else, answers come back
// as they went in, and a damaged or cut record is never taken for an answer.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "common/TestPaths.h"
#include "support/IjgRecords.h"

namespace {

using codectest::Bitmap24;
using codectest::DecodedRgb;
using codectest::LibjpegEncodeOptions;
namespace ijg = codectest::ijg;

Bitmap24 Gradient(int width, int height) {
  Bitmap24 picture(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) picture.Set(x, y, uint8_t(3 * x + y), uint8_t(x ^ y), uint8_t(7 * y));
  return picture;
}

TEST(IjgRecords, QuestionsDifferWhereTheInputOrASettingDiffers) {
  const Bitmap24 picture = Gradient(13, 5);  // rows of 39 bytes padded to 40
  const LibjpegEncodeOptions plain;
  const std::string question = ijg::EncodeQuestion(picture, plain);

  Bitmap24 padded = picture;
  for (int row = 0; row < padded.height; ++row) padded.rows[row * padded.stride + 39] = 0xA5;
  EXPECT_EQ(ijg::EncodeQuestion(padded, plain), question) << "row padding is no part of the picture";

  std::set<std::string> questions = {question};
  Bitmap24 pixel = picture;
  pixel.At(12, 4)[2] ^= 1;
  questions.insert(ijg::EncodeQuestion(pixel, plain));
  questions.insert(ijg::EncodeQuestion(Gradient(5, 13), plain));
  for (int setting = 0; setting < 5; ++setting) {
    LibjpegEncodeOptions options;
    if (setting == 0) options.quality = 76;
    if (setting == 1) options.yuv444 = true;
    if (setting == 2) options.restartInterval = 1;
    if (setting == 3) options.restartRows = 1;
    if (setting == 4) options.optimize = true;
    questions.insert(ijg::EncodeQuestion(picture, options));
  }
  EXPECT_EQ(questions.size(), 8u);

  std::vector<uint8_t> stream(300);
  for (size_t i = 0; i < stream.size(); ++i) stream[i] = uint8_t(i * 37);
  std::set<std::string> streams = {
      ijg::DecodeQuestion(stream.data(), stream.size(), false), ijg::DecodeQuestion(stream.data(), stream.size(), true),
      ijg::DjpegQuestion(stream.data(), stream.size()), ijg::DecodeQuestion(stream.data(), stream.size() - 1, false)};
  for (size_t at : {size_t{0}, size_t{7}, size_t{8}, size_t{299}}) {
    std::vector<uint8_t> changed = stream;
    changed[at] ^= 0x80;
    streams.insert(ijg::DecodeQuestion(changed.data(), changed.size(), false));
  }
  std::vector<uint8_t> longer = stream;
  longer.push_back(0);  // a zero byte more must not look like the same words
  streams.insert(ijg::DecodeQuestion(longer.data(), longer.size(), false));
  EXPECT_EQ(streams.size(), 9u);
  EXPECT_EQ(ijg::DecodeQuestion(stream.data(), stream.size(), true),
            ijg::DecodeQuestion(std::vector<uint8_t>(stream).data(), stream.size(), true));
}

TEST(IjgRecords, AnswersComeBackWholeAndCutOrLongerOnesAreRefused) {
  DecodedRgb decoded;
  decoded.width = 2;
  decoded.height = 1;
  decoded.components = 3;
  decoded.warnings = 4;
  decoded.firstError = "Corrupt JPEG data";
  decoded.rgb = {1, 2, 3, 250, 251, 252};
  const std::vector<uint8_t> answer = ijg::DecodeAnswer(true, decoded, "why");

  bool ok = false;
  DecodedRgb back;
  std::string why;
  ASSERT_TRUE(ijg::ReadDecodeAnswer(answer, ok, back, &why));
  EXPECT_TRUE(ok);
  EXPECT_EQ(back.width, 2);
  EXPECT_EQ(back.height, 1);
  EXPECT_EQ(back.components, 3);
  EXPECT_EQ(back.warnings, 4);
  EXPECT_EQ(back.firstError, decoded.firstError);
  EXPECT_EQ(back.rgb, decoded.rgb);
  EXPECT_EQ(why, "why");

  for (size_t size = 0; size < answer.size(); ++size) {
    const std::vector<uint8_t> cut(answer.begin(), answer.begin() + static_cast<std::ptrdiff_t>(size));
    EXPECT_FALSE(ijg::ReadDecodeAnswer(cut, ok, back)) << "cut to " << size << " bytes";
  }
  std::vector<uint8_t> longer = answer;
  longer.push_back(0);
  EXPECT_FALSE(ijg::ReadDecodeAnswer(longer, ok, back));
}

TEST(IjgRecords, RecordedAnswersAreFoundAndACutRecordIsNot) {
  const std::string folder = testpaths::ScratchDir() + "/records";
  const std::vector<uint8_t> stream = {0xFF, 0xD8, 0xFF, 0xD9};
  ASSERT_TRUE(ijg::Record(folder, "first", stream));
  ASSERT_TRUE(ijg::Record(folder, "empty", {}));  // the library's answer to a failed encode
  ASSERT_TRUE(ijg::Record(folder, "last", {9, 8, 7}));

  // The same file cut inside its last answer, as a process ended while writing it leaves it, in
  // another folder beside a file that is not a record.
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) files.push_back(entry.path());
  ASSERT_EQ(files.size(), 1u);
  const std::string whole = testpaths::ReadFile(files[0].string());
  const std::string cutFolder = testpaths::ScratchDir() + "/cut";
  std::filesystem::create_directories(cutFolder);
  testpaths::WriteFile(cutFolder + "/cut.ijg", whole.substr(0, whole.size() - 1));
  testpaths::WriteFile(cutFolder + "/notes.txt", whole);

  for (const std::string& where : {folder, cutFolder}) {
    EXPECT_EQ(ijg::Recorded(where, "first"), stream) << where;
    const auto empty = ijg::Recorded(where, "empty");
    ASSERT_TRUE(empty.has_value()) << where;
    EXPECT_TRUE(empty->empty());
    EXPECT_FALSE(ijg::Recorded(where, "never asked").has_value());
  }
  EXPECT_EQ(ijg::Recorded(folder, "last"), (std::vector<uint8_t>{9, 8, 7}));
  EXPECT_FALSE(ijg::Recorded(cutFolder, "last").has_value());
  EXPECT_FALSE(ijg::Recorded(testpaths::ScratchDir() + "/absent", "first").has_value());
}

}  // namespace
