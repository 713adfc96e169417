// lumatra-cli as a user runs it: every corpus format to every format, failures with their
// messages and exit status, the options, and the batch mode. Outputs are checked with libjpeg and
// OpenJPEG where they are JPEG or JPEG 2000.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <openjpeg.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "CliSupport.h"
#include "common/TestPaths.h"
#include "common/Unprivileged.h"
#include "tools/Bmp24.h"
#include "tools/LibjpegMemory.h"
#include "tools/Psnr.h"

namespace fs = std::filesystem;

namespace {

using namespace clitest;

// Stands for "not readable" when both sides are zero. The size readers below return that for a
// broken file, so comparing with the expected size fails without a separate error path.
struct Size {
  long width = 0, height = 0;
  bool operator==(const Size& o) const { return width == o.width && height == o.height; }
};

// Builds the value from the highest byte down, so the bytes 5A 00 00 00 give 90. The cast to
// unsigned char keeps bytes from 0x80 up from being sign-extended into the upper bits. The caller
// makes sure that four bytes exist from the offset on.
std::uint32_t Le32(const std::string& bytes, size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes[at + static_cast<size_t>(i)]);
  return v;
}

Size BmpSize(const std::string& path) {
  const std::string bytes = testpaths::ReadFile(path);
  // 54 bytes are the 14-byte file header and the 40-byte info header. With fewer, the reads at 18
  // and 22 below could run past the end of the string.
  if (bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M') return {};
  // A BMP stored from the top row down has a negative height. The value is read as signed and its
  // magnitude returned, so both row orders give the same size.
  const long height = static_cast<std::int32_t>(Le32(bytes, 22));
  return {static_cast<std::int32_t>(Le32(bytes, 18)), height < 0 ? -height : height};
}

// libjpeg decodes the output whole; a broken stream is a zero size.
Size JpegSize(const std::string& path) {
  const std::string bytes = testpaths::ReadFile(path);
  std::vector<std::uint8_t> pixels;
  tools::LibjpegDecodeSettings settings;
  settings.output = tools::LibjpegOutput::kAsCoded;
  tools::LibjpegReport report;
  // The lambda learns the frame's dimensions before any row is stored and sizes the buffer from
  // them. A picture of 768 by 512 with 3 components takes rows of 2304 bytes, 1179648 in all. The
  // buffer lives in this function because the decoder is handed a bare pointer into it.
  const bool decoded = tools::LibjpegDecode(
      reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), settings,
      [&](const tools::LibjpegReport& frame) {
        const size_t rowBytes = static_cast<size_t>(frame.width) * frame.components;
        pixels.resize(rowBytes * frame.height);
        return tools::RowTarget{pixels.data(), static_cast<std::ptrdiff_t>(rowBytes)};
      },
      report);
  if (!decoded) return {};
  return {report.width, report.height};
}

// OpenJPEG decodes the output whole, as a code stream or a JP2 file by the given form.
Size Jpeg2000Size(const std::string& path, bool jp2) {
  Size size;
  opj_codec_t* codec = opj_create_decompress(jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K);
  opj_dparameters_t parameters;
  opj_set_default_decoder_parameters(&parameters);
  opj_setup_decoder(codec, &parameters);
  opj_stream_t* stream = opj_stream_create_default_file_stream(path.c_str(), OPJ_TRUE);
  opj_image_t* image = nullptr;
  // The chain stops at the first step that fails, so the size is set only after the header, the
  // picture data and the end of the stream have all been accepted. A file with a good header and
  // broken data thus still counts as zero by zero.
  if (stream && opj_read_header(stream, codec, &image) && opj_decode(codec, stream, image) &&
      opj_end_decompress(codec, stream)) {
    // The corners lie on the JPEG 2000 reference grid, whose image area need not start at zero, so
    // the size is their difference: corners at 10 and 266 mean a width of 256.
    size = {static_cast<long>(image->x1 - image->x0), static_cast<long>(image->y1 - image->y0)};
  }
  // The cleanup is reached on success and failure alike. An image can exist although decoding
  // failed, since reading the header already creates it, so it is tested for by itself and not by
  // the outcome.
  if (image) opj_image_destroy(image);
  if (stream) opj_stream_destroy(stream);
  opj_destroy_codec(codec);
  return size;
}

// The picture size of an output, read by the outside libraries where there is one; a JPP
// stream is read back through the tool itself into a BMP.
Size OutputSize(const std::string& path) {
  // Extensions all in lower or all in upper case are told apart here. Everything else falls
  // through to the route for JPP, which needs another run of the tool.
  const std::string ext = fs::path(path).extension().string();
  if (ext == ".bmp" || ext == ".BMP") return BmpSize(path);
  if (ext == ".jpg" || ext == ".JPG") return JpegSize(path);
  if (ext == ".jpc" || ext == ".JPC") return Jpeg2000Size(path, false);
  if (ext == ".jp2" || ext == ".JP2") return Jpeg2000Size(path, true);
  // The suffix is added to the whole name and does not replace the extension: out-BMP.jpp is read
  // back through out-BMP.jpp.bmp, which cannot overwrite the output out-BMP.bmp of the same test.
  const std::string back = path + ".bmp";
  const Result r = RunCli({"convert", path, back});
  if (r.status != 0) return {};
  return BmpSize(back);
}

// Adds nothing to the shared fixture. GoogleTest takes the suite's name from the class, so the
// tests here are listed and filtered apart from those of other fixtures.
class CliTest : public ScratchTest {};

// One input of the conversion matrix. The format goes into the trace and the output names, the
// extension of the name tells the tool how to read the file, and the size is what each conversion
// of it must keep.
struct SourceFile {
  const char* format;
  const char* corpus;  // null: made from the BMP source by the tool itself
  const char* name;
  Size size;
};

// The order matters: the JPP row has no corpus file and is made from hat.bmp in the scratch
// folder, which the BMP row copies there first. Moving the JPP row to the front would leave its
// conversion without an input.
const SourceFile kSources[] = {
    {"BMP", "bmp/wuffs/hat.bmp", "hat.bmp", {90, 112}},
    {"JPG", "jpeg/libjpeg-turbo/testorig.jpg", "testorig.jpg", {227, 149}},
    {"JPC", "j2k/conformance/a2_colr.j2c", "a2_colr.jpc", {256, 149}},
    {"JP2", "j2k/openjpeg/relax.jp2", "relax.jp2", {400, 300}},
    {"JPP", nullptr, "hat.jpp", {90, 112}},
};

// The loop appends these to the output names as they are, so each one is both the extension that
// picks the writer and the label in the trace.
const char* const kTargets[] = {"bmp", "jpg", "jpp", "jpc", "jp2"};

// Five sources by five targets make 25 conversions, those to the source's own format included. The
// check is on exit status, silence and size; how close the pixels stay is measured in the
// round-trip test below.
TEST_F(CliTest, EveryFormatToEveryFormat) {
  REQUIRE_CORPUS();
  for (const SourceFile& source : kSources) {
    std::string input;
    if (source.corpus) {
      input = CopyAs(source.corpus, source.name);
    } else {
      input = dir + "/" + source.name;
      const Result made = RunCli({"convert", dir + "/hat.bmp", input});
      ASSERT_EQ(made.status, 0) << Describe(made);
    }
    for (const char* target : kTargets) {
      SCOPED_TRACE(std::string(source.format) + " to " + target);
      // The source's format is part of the name, so the 25 outputs stay apart: out-JPC.bmp and
      // out-JP2.bmp would otherwise be one file, and a conversion that wrote nothing could pass on
      // its predecessor's output.
      const std::string output = dir + "/out-" + source.format + "." + target;
      const Result r = RunCli({"convert", input, output});
      ASSERT_EQ(r.status, 0) << Describe(r);
      EXPECT_TRUE(r.out.empty()) << r.out;
      // Message boxes start with "[Lumatra]" and are allowed on a successful run without --quiet.
      // The prefix looked for here is the one the tool puts before its own failures.
      EXPECT_FALSE(Contains(r.err, "lumatra-cli:")) << r.err;
      EXPECT_EQ(OutputSize(output), source.size);
    }
  }
}

tools::Picture24 ReadBmp24(const std::string& path) {
  tools::Picture24 picture;
  tools::LoadBmp24(path, picture);
  return picture;
}

// A photograph through each format at the presets and back to BMP: the pictures must stay close.
// Measured on kodim23: JPG 35.8 dB, JPP 33.7 dB, JPC and JP2 38.4 dB.
TEST_F(CliTest, RoundTripsThroughEachFormatKeepThePicture) {
  // The PSNR of two equal pictures is infinite, as their mean squared error is zero. Using
  // infinity as both floor and ceiling therefore demands that the trip through BMP change no
  // pixel.
  constexpr double kSame = std::numeric_limits<double>::infinity();
  REQUIRE_CORPUS();
  const std::string input = CopyAs("photo-bmp/kodim23.bmp", "kodim23.bmp");
  const tools::Picture24 source = ReadBmp24(input);
  // Makes sure the photograph really was loaded before anything is compared with it, as an empty
  // picture would make the PSNR values below meaningless.
  ASSERT_EQ(source.width, 768);
  // The floors lie 1.7 to 1.9 dB under the measured values, for example 34.0 for JPG against 35.8,
  // which leaves room for small changes in the coders. The ceiling of 50 dB fails a lossy format
  // that suddenly returns almost the source, as it would if the picture had not gone through the
  // lossy coder.
  const struct {
    const char* ext;
    double floor, ceiling;
  } cases[] = {
      {"bmp", kSame, kSame}, {"jpg", 34.0, 50.0}, {"jpp", 32.0, 50.0}, {"jpc", 36.5, 50.0}, {"jp2", 36.5, 50.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ext);
    // Both names carry the extension, so the BMP case reads coded.bmp and writes back-bmp.bmp, and
    // no case can measure a picture that an earlier one left behind.
    const std::string coded = dir + "/coded." + c.ext, back = dir + "/back-" + c.ext + ".bmp";
    ASSERT_EQ(RunCli({"convert", input, coded}).status, 0);
    ASSERT_EQ(RunCli({"convert", coded, back}).status, 0);
    const double psnr = tools::Psnr(source, ReadBmp24(back));
    EXPECT_GE(psnr, c.floor);
    EXPECT_LE(psnr, c.ceiling);
  }
}

// Standard output carries only what was asked for; the boxes, as printed before, and the
// tool's own failures go to standard error in the order they came.
TEST_F(CliTest, MessageBoxesArePrintedOnStandardError) {
  REQUIRE_CORPUS();
  const std::string input = CopyAs("bmp/wuffs/hat.bmp", "hat.bmp");
  Result r = RunCli({"convert", input, dir + "/own.jpg"});
  ASSERT_EQ(r.status, 0) << Describe(r);
  EXPECT_TRUE(r.out.empty()) << r.out;
  // Searching backwards from position 0 can match at the very start alone, so comparing the result
  // with 0 is a test for a prefix. The box must be the first thing on standard error, with nothing
  // before it.
  EXPECT_EQ(r.err.rfind("[Lumatra] nBytes = ", 0), 0u) << r.err;
  EXPECT_TRUE(Contains(r.err, "Compression Ratio = ")) << r.err;

  // An extension in mixed case is refused, although jpg and JPG are both accepted as output names
  // in these tests.
  r = RunCli({"convert", input, dir + "/out.Jpg"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.out.empty()) << r.out;
  // One prefix spans the box and the start of the tool's own line, which fixes their order: the
  // box comes first, then the reason. Two separate searches would accept them the other way round.
  EXPECT_EQ(r.err.rfind("[Lumatra] unsupported file type !\nlumatra-cli: ", 0), 0u) << r.err;
  EXPECT_TRUE(Contains(r.err, "out.Jpg' not written: unsupported output type 'Jpg'")) << r.err;
  EXPECT_FALSE(fs::exists(dir + "/out.Jpg"));
}

TEST_F(CliTest, QualityRatioAndLibraryReachTheWriters) {
  REQUIRE_CORPUS();
  const std::string input = CopyAs("photo-bmp/kodim23.bmp", "kodim23.BMP");  // template by extension, any case
  // A missing file counts as zero bytes. Asking file_size for it directly would throw and end the
  // test without showing which comparison failed.
  auto sizeOf = [](const std::string& p) { return fs::exists(p) ? fs::file_size(p) : 0u; };
  const std::string low = dir + "/q10.jpg", preset = dir + "/q75.JPG", high = dir + "/q95.jpg";
  ASSERT_EQ(RunCli({"convert", input, low, "--quality", "10"}).status, 0);
  ASSERT_EQ(RunCli({"convert", input, preset}).status, 0);
  // Here the option stands before the names and uses the form with an equals sign, while the run
  // for quality 10 puts it last with a separate value. Both forms have to reach the JPEG writer.
  ASSERT_EQ(RunCli({"convert", "--quality=95", input, high}).status, 0);
  EXPECT_LT(sizeOf(low), sizeOf(preset));
  EXPECT_LT(sizeOf(preset), sizeOf(high));
  // The preset is 75: the same bytes as asking for 75.
  const std::string asked = dir + "/asked75.jpg";
  ASSERT_EQ(RunCli({"convert", input, asked, "--quality", "75"}).status, 0);
  EXPECT_EQ(testpaths::ReadFile(asked), testpaths::ReadFile(preset));

  // A higher ratio must give a smaller file. The middle one is written without the option, so its
  // size between those for 10 and 200 shows where the preset lies as well as that the option has
  // an effect. The last output is a bare code stream, so both JPEG 2000 forms are covered.
  const std::string r10 = dir + "/r10.jp2", r50 = dir + "/r50.jp2", r200 = dir + "/r200.jpc";
  ASSERT_EQ(RunCli({"convert", input, r10, "--ratio", "10"}).status, 0);
  ASSERT_EQ(RunCli({"convert", input, r50}).status, 0);
  ASSERT_EQ(RunCli({"convert", input, r200, "--ratio", "200"}).status, 0);
  EXPECT_GT(sizeOf(r10), sizeOf(r50));
  EXPECT_GT(sizeOf(r50), sizeOf(r200));

  // The IJG writer shows no box on success; the own codec does.
  const Result ijg = RunCli({"convert", "--lib", "ijg", input, dir + "/ijg.jpg"});
  ASSERT_EQ(ijg.status, 0) << Describe(ijg);
  EXPECT_FALSE(Contains(ijg.err, "nBytes")) << ijg.err;
  EXPECT_EQ(JpegSize(dir + "/ijg.jpg"), (Size{768, 512}));
  // Neither run names a quality, so the files differ by the library that wrote them. Equal bytes
  // would mean that --lib had been accepted and then ignored.
  EXPECT_NE(testpaths::ReadFile(dir + "/ijg.jpg"), testpaths::ReadFile(preset));
}

TEST_F(CliTest, NameWithoutExtensionBecomesBmpAndExistingOutputIsReplaced) {
  REQUIRE_CORPUS();
  const std::string input = CopyAs("bmp/wuffs/hat.bmp", "hat.bmp");
  // The output name is relative, so the tool is started with the scratch folder as its working
  // folder. Without that argument plain.bmp would land wherever the tests were started.
  Result r = RunCli({"convert", input, "plain"}, dir);
  ASSERT_EQ(r.status, 0) << Describe(r);
  EXPECT_EQ(BmpSize(dir + "/plain.bmp"), (Size{90, 112}));

  const std::string existing = dir + "/old.jpp";
  // Puts a file in the way that is no JPP at all. The conversion has to replace it without asking,
  // and the comparison below shows that the old text did not survive.
  testpaths::WriteFile(existing, "old contents");
  r = RunCli({"convert", input, existing});
  ASSERT_EQ(r.status, 0) << Describe(r);
  EXPECT_NE(testpaths::ReadFile(existing), "old contents");
}

// One row of the failure table. The arguments come from a function because the scratch folder's
// path is known only while the test runs; each lambda builds its full paths from the folder it is
// handed.
struct FailureCase {
  const char* name;
  std::function<std::vector<std::string>(const std::string& dir)> args;
  const char* message;  // part of standard error
  // 1: the input could not be converted; 3: the output could not be written where it was asked for
  int status = 1;
};

TEST_F(CliTest, FailuresSayWhyAndExitNonZero) {
  REQUIRE_CORPUS();
  const std::string hat = CopyAs("bmp/wuffs/hat.bmp", "hat.bmp");
  const std::string jpeg = testpaths::ReadFile(testpaths::Corpus("jpeg/libjpeg-turbo/testorig.jpg"));
  // Ten bytes are fewer than the 14 of a BMP file header, so the reader has no picture size and no
  // pixel offset to work with.
  testpaths::WriteFile(dir + "/short.bmp", testpaths::ReadFile(hat).substr(0, 10));
  // This cut leaves no readable picture, so the message expected is "as a JPG file". The longer
  // cut below yields a picture with a part missing and is expected to be called not whole. The two
  // wordings separate an unreadable file from an incomplete one.
  testpaths::WriteFile(dir + "/cut.jpg", jpeg.substr(0, 300));
  // Cut inside the scan: both readers still hold a picture (the rest comes out grey).
  testpaths::WriteFile(dir + "/cut-scan.jpg", jpeg.substr(0, jpeg.size() * 2 / 3));
  ASSERT_EQ(RunCli({"convert", hat, dir + "/whole.jpp"}).status, 0);
  const std::string jpp = testpaths::ReadFile(dir + "/whole.jpp");
  testpaths::WriteFile(dir + "/cut.jpp", jpp.substr(0, jpp.size() - 20));
  testpaths::WriteFile(dir + "/cut.jp2",
                       testpaths::ReadFile(testpaths::Corpus("j2k/openjpeg/relax.jp2")).substr(0, 200));
  testpaths::WriteFile(dir + "/empty.jpp", "");
  testpaths::WriteFile(dir + "/bmp-data.jpeg", testpaths::ReadFile(hat));  // JPG template: not a JPEG
  // Serves as a path component: an output named a-file/o.jp2 asks for a folder where an ordinary
  // file stands.
  testpaths::WriteFile(dir + "/a-file", "x");
  const FailureCase cases[] = {
      {"missing input",
       [](const std::string& d) {
         return std::vector<std::string>{"convert", d + "/none.bmp", d + "/o.bmp"};
       },
       "none.bmp': No such file or directory"},
      {"folder as input",
       [](const std::string& d) {
         return std::vector<std::string>{"convert", d, d + "/o.bmp"};
       },
       "it is a folder"},
      {"truncated BMP",
       [](const std::string& d) {
         return std::vector<std::string>{"convert", d + "/short.bmp", d + "/o.jpg"};
       },
       "short.bmp' as a BMP file"},
      {"truncated JPEG",
       [](const std::string& d) {
         return std::vector<std::string>{"convert", d + "/cut.jpg", d + "/o.bmp"};
       },
       "cut.jpg' as a JPG file"},
      {"JPEG cut inside its scan, own codec",
       [](const std::string& d) {
         return std::vector<std::string>{"convert", d + "/cut-scan.jpg", d + "/o.bmp"};
       },
       "cut-scan.jpg' whole: the file ends before its picture data does"},
      {"JPEG cut inside its scan, IJG",
       [](const std::string& d) {
         return std::vector<std::string>{"convert", "--lib", "ijg", d + "/cut-scan.jpg", d + "/o.bmp"};
       },
       "cut-scan.jpg' whole: the file ends before its picture data does"},
      {"JPP cut inside its data",
       [](const std::string& d) {
         return std::vector<std::string>{"convert", d + "/cut.jpp", d + "/o.bmp"};
       },
       "cut.jpp' whole: the file ends before its picture data does"},
      {"truncated JP2",
       [](const std::string& d) {
         return std::vector<std::string>{"convert", d + "/cut.jp2", d + "/o.bmp"};
       },
       "cut.jp2' as a JP2 file"},
      {"empty JPP",
       [](const std::string& d) {
         return std::vector<std::string>{"convert", d + "/empty.jpp", d + "/o.bmp"};
       },
       "empty.jpp' as a JPP file"},
      {"BMP behind a JPEG name",
       [](const std::string& d) {
         return std::vector<std::string>{"convert", d + "/bmp-data.jpeg", d + "/o.bmp"};
       },
       "as a JPG file"},
      {"unsupported output",
       [](const std::string& d) {
         return std::vector<std::string>{"convert", d + "/hat.bmp", d + "/o.jpeg"};
       },
       "unsupported output type 'jpeg'"},
      {"missing output folder",
       [](const std::string& d) {
         return std::vector<std::string>{"convert", d + "/hat.bmp", d + "/no/o.jpg"};
       },
       "no folder '", 3},
      {"output folder is a file",
       [](const std::string& d) {
         return std::vector<std::string>{"convert", d + "/hat.bmp", d + "/a-file/o.jp2"};
       },
       "a-file' is not a folder", 3},
      {"output is a folder",
       [](const std::string& d) {
         return std::vector<std::string>{"convert", d + "/hat.bmp", d + "/sub.bmp"};
       },
       "it is a folder", 3},
      {"output ends in a separator",
       [](const std::string& d) {
         return std::vector<std::string>{"convert", d + "/hat.bmp", d + "/sub.bmp/"};
       },
       "sub.bmp/' names a folder, not a file to write"},
      {"output ends in a separator, no such folder",
       [](const std::string& d) {
         return std::vector<std::string>{"convert", d + "/hat.bmp", d + "/no/"};
       },
       "no/' names a folder, not a file to write"},
      // A folder nobody can create files in, root included.
      {"unwritable folder, BMP",
       [](const std::string& d) {
         return std::vector<std::string>{"convert", d + "/hat.bmp", "/proc/o.bmp"};
       },
       "'/proc/o.bmp' not written: cannot create files in '/proc'", 3},
      {"unwritable folder, IJG",
       [](const std::string& d) {
         return std::vector<std::string>{"convert", "--lib", "ijg", d + "/hat.bmp", "/proc/o.jpg"};
       },
       "'/proc/o.jpg' not written: cannot create files in '/proc'", 3},
      {"unwritable folder, JPEG 2000",
       [](const std::string& d) {
         return std::vector<std::string>{"convert", d + "/hat.bmp", "/proc/o.jpc"};
       },
       "'/proc/o.jpc' not written: cannot create files in '/proc'", 3},
  };
  // A folder whose name already ends in a known extension. Given as the output it needs no default
  // extension, so the tool meets the folder itself; with a slash at the end it covers the case of
  // a name that ends in a separator.
  fs::create_directory(dir + "/sub.bmp");
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = RunCli(c.args(dir));
    EXPECT_EQ(r.status, c.status) << Describe(r);
    EXPECT_TRUE(r.out.empty()) << r.out;
    EXPECT_TRUE(Contains(r.err, c.message)) << r.err;
    // The tool's prefix has to begin a line: either the very first one or one after a newline,
    // because message boxes may come before it. Finding it in the middle of another message would
    // not count.
    EXPECT_TRUE(r.err.rfind("lumatra-cli: ", 0) == 0 || Contains(r.err, "\nlumatra-cli: ")) << r.err;
  }
  // None of the cases may leave an output behind. The last two names are what adding the default
  // extension to a path ending in a separator would create: "no/" would turn into "no/.bmp".
  for (const char* left : {"o.bmp", "o.jpg", "o.jpeg", "no", "sub.bmp/.bmp", "no/.bmp"}) {
    EXPECT_FALSE(fs::exists(dir + "/" + left)) << left;
  }

  // In a batch, each conversion into such a folder fails and the summary says so.
  const Result batch = RunCli({"convert", "--to", "jpp", "--out-dir", "/proc", dir + "/hat.bmp"});
  // A batch in which the output folder takes no files ends with the same status 3 as a single
  // conversion, not with the 1 that stands for an unreadable input.
  EXPECT_EQ(batch.status, 3);
  EXPECT_TRUE(Contains(batch.err, "'/proc/hat.jpp' not written: cannot create files in '/proc'")) << batch.err;
  EXPECT_TRUE(Contains(batch.err, "0 of 1 files converted, 1 failed")) << batch.err;
}

// A 24-bit BMP of noise: every block codes many coefficients, so every byte of a JPP carries bits.
std::string NoiseBmp(int width, int height, unsigned seed) {
  // BMP rows are padded to a multiple of four bytes. A width of 17 needs 51 bytes and gets 52: 51
  // plus 3 is 54, which divided by 4 gives 13 whole groups. With a height of 9 the file has 54 +
  // 52 * 9 = 522 bytes.
  const size_t stride = (3 * static_cast<size_t>(width) + 3) / 4 * 4, size = 54 + stride * static_cast<size_t>(height);
  std::string bmp(size, '\0');
  // Stores a value with its lowest byte first, the order Le32 reads: 54 becomes 36 00 00 00 in
  // hexadecimal.
  auto put32 = [&bmp](size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bmp[at + static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
  };
  bmp[0] = 'B';
  bmp[1] = 'M';
  // The header fields written from here on are the file's size, the offset of the pixels, the
  // length of the info header, width and height, then one plane and 24 bits per pixel. The others
  // stay at the zero the string was filled with; for the compression field that means uncompressed
  // rows.
  put32(2, static_cast<std::uint32_t>(size));
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<std::uint32_t>(width));
  put32(22, static_cast<std::uint32_t>(height));
  bmp[26] = 1;
  bmp[28] = 24;
  // A linear congruential generator: the same seed gives the same picture on every run, and
  // unsigned overflow simply wraps. Bits 16 to 23 are taken because the lowest bits of such a
  // generator repeat after very few steps. The padding at the end of a row is filled with noise
  // too.
  for (size_t i = 54; i < size; ++i) {
    seed = seed * 1103515245u + 12345u;
    bmp[i] = static_cast<char>(seed >> 16);
  }
  return bmp;
}

// Where the first scan's entropy-coded data begins, and the offset of its SOS marker.
struct ScanAt {
  // Both offsets stay zero when no scan is found. A real scan cannot begin at zero, as a marker
  // and a header come before it, so the tests assert that data is greater than zero.
  size_t sos = 0, data = 0;
};
ScanAt FindScan(const std::string& jpeg) {
  const size_t sos = jpeg.find("\xFF\xDA");
  if (sos == std::string::npos) return {};
  // The length is stored high byte first and counts its own two bytes but not the marker's, hence
  // the 2 added below. With the marker at offset 600 and a length of 12, the coded data begins at
  // 614.
  const size_t length = (static_cast<unsigned char>(jpeg[sos + 2]) << 8) | static_cast<unsigned char>(jpeg[sos + 3]);
  return {sos, sos + 2 + length};
}

// The decoders report a picture that needed data past the stream's end or past a marker; a
// conversion refuses such a file under either library, and converts every whole one.
TEST_F(CliTest, CutFilesAreRefusedAndWholeOnesConverted) {
  REQUIRE_CORPUS();
  const std::string jpeg = testpaths::ReadFile(testpaths::Corpus("jpeg/libjpeg-turbo/testorig.jpg"));
  const ScanAt scan = FindScan(jpeg);
  ASSERT_GT(scan.data, 0u);
  // Inside coded data a byte FF is followed by 00 to show that it is no marker. The length 2 is
  // given explicitly because the string would otherwise end at that null byte and the search would
  // find any FF.
  const size_t stuffed = jpeg.find(std::string("\xFF\x00", 2), scan.data);
  ASSERT_NE(stuffed, std::string::npos);
  const std::string eoi = "\xFF\xD9";
  // Two thirds are taken of the scan and not of the file, so the cut cannot fall in the headers.
  // With data starting at 600 in a file of 6600 bytes, the first 4600 are kept.
  const std::string cut = jpeg.substr(0, scan.data + (jpeg.size() - scan.data) * 2 / 3);
  // Each row is a damaged form of the same good JPEG. An empty message leaves the reason open and
  // checks just the refusal and the file's name. In the row for the stuffed FF the cut falls
  // between FF and its 00, so the file ends on what could be half a marker.
  const struct {
    const char* name;
    std::string bytes;
    const char* message;  // after "cannot read 'FILE'"
  } refused[] = {
      {"scan-cut-with-eoi.jpg", cut + eoi, " whole: its picture data is damaged"},
      {"sos-then-eoi.jpg", jpeg.substr(0, scan.data) + eoi, ""},
      {"no-soi.jpg", jpeg.substr(2), " as a JPG file"},
      {"no-soi-cut.jpg", cut.substr(2), " as a JPG file"},
      {"cut-after-stuffed-ff.jpg", jpeg.substr(0, stuffed + 1), ""},
      {"cut-in-segment-header.jpg", jpeg.substr(0, 5), " as a JPG file"},
      {"cut-in-scan-header.jpg", jpeg.substr(0, scan.sos + 6), " as a JPG file"},
  };
  for (const char* lib : {"own", "ijg"}) {
    for (const auto& c : refused) {
      SCOPED_TRACE(std::string(c.name) + " by " + lib);
      const std::string path = dir + "/" + c.name;
      testpaths::WriteFile(path, c.bytes);
      // The output name is the same in every round, which is why the check for its absence needs
      // the removal that follows: a file left by one failing case would make all later ones fail
      // as well.
      const Result r = RunCli({"convert", "--lib", lib, path, dir + "/o.bmp"});
      EXPECT_EQ(r.status, 1) << Describe(r);
      EXPECT_TRUE(r.out.empty()) << r.out;
      EXPECT_TRUE(Contains(r.err, "lumatra-cli: cannot read '" + path + "'" + c.message)) << r.err;
      EXPECT_FALSE(fs::exists(dir + "/o.bmp"));
      fs::remove(dir + "/o.bmp");
    }
  }
  // A segment length below 2: OrvoJpegLib refuses the header (libjpeg reads on past it).
  testpaths::WriteFile(dir + "/segment-length-1.jpg", std::string("\xFF\xD8\xFF\xFE\x00\x01", 6) + jpeg.substr(2));
  const Result shortSegment = RunCli({"convert", dir + "/segment-length-1.jpg", dir + "/o.bmp"});
  EXPECT_EQ(shortSegment.status, 1) << Describe(shortSegment);
  EXPECT_FALSE(fs::exists(dir + "/o.bmp"));

  // Fill bytes before EOI and restart markers inside the scan belong to whole streams.
  std::string filled = jpeg;
  // The insertion below counts two bytes back from the end, which is the place just before EOI
  // only if the file really ends with that marker.
  ASSERT_EQ(filled.substr(filled.size() - 2), eoi);
  filled.insert(filled.size() - 2, "\xFF\xFF");
  testpaths::WriteFile(dir + "/original.jpg", jpeg);
  testpaths::WriteFile(dir + "/filled.jpg", filled);
  const std::string restarts = CopyAs("jpeg/jpeg-decoder/restarts.jpg", "restarts.jpg");
  for (const char* lib : {"own", "ijg"}) {
    SCOPED_TRACE(lib);
    for (const std::string name : {"original", "filled"}) {
      const Result r = RunCli({"convert", "--lib", lib, dir + "/" + name + ".jpg", dir + "/" + name + ".bmp"});
      ASSERT_EQ(r.status, 0) << Describe(r);
    }
    // Accepting the fill bytes is not enough: they must not change a pixel either. Each library is
    // compared with its own decoding of the original, because both BMPs are written anew in every
    // round, and the two libraries need not agree with each other.
    EXPECT_TRUE(testpaths::ReadFile(dir + "/filled.bmp") == testpaths::ReadFile(dir + "/original.bmp"));
    const Result r = RunCli({"convert", "--lib", lib, restarts, dir + "/restarts.bmp"});
    EXPECT_EQ(r.status, 0) << Describe(r);
  }

  // JPP carries no end marker: its last byte always holds bits of the last block.
  const int sizes[][2] = {{1, 1}, {17, 9}, {64, 48}, {33, 100}};
  // The sizes run from a single pixel over sides that are no multiple of 8, such as 17 by 9, to 64
  // by 48, where both are. The end of the data therefore falls behind incomplete blocks in some
  // pictures and behind full ones in others.
  for (const auto& size : sizes) {
    SCOPED_TRACE(std::to_string(size[0]) + " x " + std::to_string(size[1]));
    const std::string bmp = dir + "/noise.bmp", whole = dir + "/whole.jpp";
    // The seed depends on the width, so each size has its own noise, yet a failure can be repeated
    // exactly.
    testpaths::WriteFile(bmp, NoiseBmp(size[0], size[1], 7u + static_cast<unsigned>(size[0])));
    ASSERT_EQ(RunCli({"convert", bmp, whole}).status, 0);
    const std::string jpp = testpaths::ReadFile(whole);
    EXPECT_EQ(RunCli({"convert", whole, dir + "/whole.bmp"}).status, 0);
    // Two cuts: the smallest possible one, and one that keeps the six leading bytes and half of
    // what follows. For a file of 1006 bytes these are 1005 and 6 + 500 = 506.
    for (const size_t length : {jpp.size() - 1, 6 + (jpp.size() - 6) / 2}) {
      const std::string path = dir + "/cut.jpp";
      testpaths::WriteFile(path, jpp.substr(0, length));
      const Result r = RunCli({"convert", path, dir + "/o.bmp"});
      EXPECT_EQ(r.status, 1) << length << "\n" << Describe(r);
      EXPECT_TRUE(Contains(r.err, "lumatra-cli: cannot read '" + path + "'")) << r.err;
    }
  }
  // A file of just the six leading bytes that the cuts above leave intact, with no picture data
  // behind them. The explicit length is needed because the literal contains null bytes, the first
  // of which would end the string after one character.
  testpaths::WriteFile(dir + "/header.jpp", std::string("\x08\x00\x08\x00\x32\x00", 6));
  const Result bare = RunCli({"convert", dir + "/header.jpp", dir + "/o.bmp"});
  EXPECT_EQ(bare.status, 1) << Describe(bare);
  EXPECT_FALSE(fs::exists(dir + "/o.bmp"));
}

// One rule for a cut on both libraries: the picture needed coded data the file does not hold. A
// missing EOI, a wrong restart marker or an interval short of data is no cut (the intervals are all
// there); a file that ends inside its scan is one, and so is one whose scan a marker breaks off.
TEST_F(CliTest, BothLibrariesTellCutAndDamagedScansAlikeAndConvertWholeOnes) {
  REQUIRE_CORPUS();
  const std::string plain = testpaths::ReadFile(testpaths::Corpus("jpeg/libjpeg-turbo/testorig.jpg"));
  const std::string restarts = testpaths::ReadFile(testpaths::Corpus("jpeg/jpeg-decoder/restarts.jpg"));
  const ScanAt plainScan = FindScan(plain);
  const ScanAt restartScan = FindScan(restarts);
  ASSERT_GT(plainScan.data, 0u);
  ASSERT_GT(restartScan.data, 0u);
  std::vector<size_t> rst;
  // Collects the offset of the FF in each restart marker, D0 to D7. A plain FF in the coded data
  // cannot be mistaken for one, as 00 follows it. The loop stops one byte early because it looks
  // at the next byte too.
  for (size_t i = restartScan.data; i + 1 < restarts.size(); ++i) {
    const auto code = static_cast<unsigned char>(restarts[i + 1]);
    if (restarts[i] == '\xFF' && code >= 0xD0 && code <= 0xD7) rst.push_back(i);
  }
  // The cases below use the second and third marker. With at least four there is also an interval
  // after the damaged one, closed by a marker of its own, so a decoder has somewhere to pick up
  // again.
  ASSERT_GE(rst.size(), 4u);
  const std::string eoi = "\xFF\xD9";
  // Halfway between the start of the coded data and the end of the file, so well inside the scan.
  // The plain cut, the inserted EOI and the cut with an EOI added all use this same point.
  const size_t plainMiddle = (plainScan.data + plain.size()) / 2;
  std::string renumbered = restarts;
  // Raises the marker's number by one and wraps after seven: D2 becomes D3, and D7 becomes D0,
  // since 7 + 1 masked with 7 is 0. The marker stays valid in itself but is out of sequence.
  renumbered[rst[2] + 1] =
      static_cast<char>(0xD0 + ((static_cast<unsigned char>(restarts[rst[2] + 1]) - 0xD0 + 1) & 7));
  std::string shortInterval = restarts;
  // Takes the eight bytes just before the third marker and leaves the marker alone. One interval
  // is short of data, while the number of intervals stays the same. The marker offsets were found
  // in the untouched copy, so each variant is made from a fresh one.
  shortInterval.erase(rst[2] - 8, 8);
  std::string eoiInside = plain;
  eoiInside.insert(plainMiddle, eoi);
  const std::string ends = " whole: the file ends before its picture data does";
  const std::string damaged = " whole: its picture data is damaged";
  // The first four rows must convert and the other five must be refused. Two wordings are told
  // apart: the file ran out inside its scan, or a marker stood where coded data was still needed,
  // even if more data follows it as in eoi-in-scan.jpg.
  const struct {
    const char* name;
    std::string bytes;
    std::string refusal;  // empty: converted
  } cases[] = {
      {"no-eoi.jpg", plain.substr(0, plain.size() - 2), ""},
      {"restarts-no-eoi.jpg", restarts.substr(0, restarts.size() - 2), ""},
      {"wrong-rst.jpg", renumbered, ""},
      {"short-interval.jpg", shortInterval, ""},
      {"cut-in-scan.jpg", plain.substr(0, plainMiddle), ends},
      {"restarts-cut-in-scan.jpg", restarts.substr(0, (rst[1] + rst[2]) / 2), ends},
      {"restarts-cut-at-rst.jpg", restarts.substr(0, rst[2]), ends},
      {"eoi-in-scan.jpg", eoiInside, damaged},
      {"cut-in-scan-eoi.jpg", plain.substr(0, plainMiddle) + eoi, damaged},
  };
  // Every row runs under both libraries with one expectation, 18 conversions in all. That is how
  // the test holds the two readers to a single rule instead of pinning down each one separately.
  for (const char* lib : {"own", "ijg"}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " by " + lib);
      const std::string path = dir + "/" + c.name;
      testpaths::WriteFile(path, c.bytes);
      const Result r = RunCli({"convert", "--lib", lib, path, dir + "/o.bmp"});
      if (c.refusal.empty()) {
        EXPECT_EQ(r.status, 0) << Describe(r);
        EXPECT_TRUE(fs::exists(dir + "/o.bmp"));
      } else {
        EXPECT_EQ(r.status, 1) << Describe(r);
        EXPECT_TRUE(Contains(r.err, "lumatra-cli: cannot read '" + path + "'" + c.refusal)) << r.err;
        EXPECT_FALSE(fs::exists(dir + "/o.bmp"));
      }
      // Removed after successes as well, since the next case may expect that no output exists.
      fs::remove(dir + "/o.bmp");
    }
  }
}

// A control group of its own that lets its processes hold at most `pids` tasks (threads count):
// under cgroup v1 in the pids hierarchy, under v2 only where the root already hands the pids
// controller down. Empty when neither can be had (not root, no pids controller).
std::string MakePidsGroup(int pids) {
  // The process number keeps test programs running side by side from sharing a group and counting
  // each other's threads.
  const std::string name = "lumatra-test-" + std::to_string(::getpid());
  std::string group;
  if (fs::exists("/sys/fs/cgroup/pids/cgroup.procs")) {
    group = "/sys/fs/cgroup/pids/" + name;
  } else if (testpaths::ReadFile("/sys/fs/cgroup/cgroup.subtree_control").find("pids") != std::string::npos) {
    group = "/sys/fs/cgroup/" + name;
  } else {
    return {};
  }
  // Making a directory in the cgroup file system makes the group. An unprivileged user is refused
  // here, which gives the empty result and lets the caller skip its test.
  if (::mkdir(group.c_str(), 0755) != 0) return {};
  std::FILE* max = std::fopen((group + "/pids.max").c_str(), "w");
  // The text is buffered, so the kernel sees the limit only when the stream is closed. A limit it
  // rejects shows up in the result of fclose, not of fprintf. A group without its limit would
  // prove nothing, so it is given up.
  if (!max || std::fprintf(max, "%d\n", pids) < 0 || std::fclose(max) != 0) {
    ::rmdir(group.c_str());
    return {};
  }
  // The group now belongs to the caller, who has to remove it once no process is left in it.
  return group;
}

// lumatra-cli run inside the group; its exit status.
int RunCliInGroup(const std::string& group, const std::vector<std::string>& args) {
  // The arguments and the environment are put together before the fork, so the child has nothing
  // left to do but join the group and replace itself.
  CliArgv argv(args);
  // LeakSanitizer's check at exit needs a thread of its own, which the group may refuse; the
  // variable means nothing to a build without it.
  const char* asan = std::getenv("ASAN_OPTIONS");
  // Options already set are kept and the new one is added at the end: "a=1" becomes
  // "a=1:detect_leaks=0". With nothing set the colon is left out.
  std::string noLeakCheck = "ASAN_OPTIONS=" + std::string(asan ? asan : "") + (asan ? ":" : "") + "detect_leaks=0";
  std::vector<char*> envp;
  for (char** e = environ; *e; ++e) {
    // Drops the inherited entry, as the changed one is added after the loop and two entries of one
    // name would leave it open which counts. The 13 is the length of the name with its equals
    // sign.
    if (std::strncmp(*e, "ASAN_OPTIONS=", 13) != 0) envp.push_back(*e);
  }
  // The vector holds bare pointers into environ and into this string, so neither may change before
  // execve has run.
  envp.push_back(noLeakCheck.data());
  envp.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int procs = ::open((group + "/cgroup.procs").c_str(), O_WRONLY);
    // Writing 0 moves the writing process itself. It happens in the child, before the tool starts,
    // so the limit covers every thread of the tool but not the test program. Status 126 tells a
    // failed move from 127, a failed start.
    if (procs < 0 || ::write(procs, "0\n", 2) != 2) ::_exit(126);
    ::close(procs);
    ::execve(argv.program(), argv.data(), envp.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// In a process that may start only two more threads the default thread count still converts,
// on the threads there are, with the bytes of one thread.
TEST_F(CliTest, ConversionWhereFewThreadsMayStartGivesTheBytesOfOneThread) {
  REQUIRE_CORPUS();
  const std::string group = MakePidsGroup(3);
  if (group.empty()) GTEST_SKIP() << "no pids control group can be made here (needs root and the pids controller)";
  // Its destructor removes the group on every way out, an ASSERT that returns early included. The
  // kernel refuses to remove a group that still holds processes; RunCliInGroup waits for its
  // child, so the group is empty by then.
  const struct Removal {
    std::string group;
    ~Removal() { ::rmdir(group.c_str()); }
  } removal{group};
  const std::string bmp = CopyAs("photo-bmp/kodim23.bmp", "kodim23.bmp");
  // The three references are made outside the group with a single thread. The second reads what
  // the first wrote, and one.jpg then serves again as input below, so the limited run decodes
  // exactly the same JPEG.
  ASSERT_EQ(RunCli({"convert", "-q", "--threads", "1", bmp, dir + "/one.jpg"}).status, 0);
  ASSERT_EQ(RunCli({"convert", "-q", "--threads", "1", dir + "/one.jpg", dir + "/one.bmp"}).status, 0);
  ASSERT_EQ(RunCli({"convert", "-q", "--threads", "1", bmp, dir + "/one.jp2"}).status, 0);
  const struct {
    std::string in, out, reference;
  } cases[] = {
      {bmp, dir + "/few.jpg", dir + "/one.jpg"},
      {dir + "/one.jpg", dir + "/few.bmp", dir + "/one.bmp"},
      {bmp, dir + "/few.jp2", dir + "/one.jp2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.out);
    // No --threads here: the point is the default count in a place where starting that many
    // threads may fail. A status other than 0 would mean that the tool gave up when a thread was
    // refused.
    EXPECT_EQ(RunCliInGroup(group, {"convert", "-q", c.in, c.out}), 0);
    EXPECT_TRUE(testpaths::ReadFile(c.out) == testpaths::ReadFile(c.reference));
  }
}

// Run as a user who may not write the folder, root included (the tests then drop to nobody).
TEST_F(CliTest, UnwritableFolderFails) {
  REQUIRE_CORPUS();
  const std::string hat = CopyAs("bmp/wuffs/hat.bmp", "hat.bmp");
  const std::string locked = dir + "/locked";
  fs::create_directory(locked);
  // Everybody may list and enter the folder, but nobody has the right to create a file in it. The
  // output path can thus be reached, and it is the creation that fails.
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                              fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  unprivileged::OpenWayTo(locked);
  // The dropped user's scratch files go where the fixture removes them.
  const std::string scratch = dir + "/scratch";
  fs::create_directory(scratch);
  fs::permissions(scratch, fs::perms::all);
  const std::string unreachable = "the dropped user cannot run lumatra-cli where it was built";
  // The checks inside collect their complaints in a string and do not use EXPECT. The result comes
  // back as text, and the empty string stands for success.
  const std::string failures = unprivileged::Run([&] {
    // A checkout in a private folder (root's home) is out of the dropped user's reach.
    if (::access(LUMATRA_CLI, X_OK) != 0) return unreachable;
    ::setenv("TMPDIR", scratch.c_str(), 1);
    std::string said;
    const Result r = RunCli({"convert", hat, locked + "/o.bmp"});
    // A single conversion and a batch are worded differently, "not written" for the file and
    // "cannot write to" for the folder, yet both must end with status 3. The full run is added to
    // the text so that a failure shows both streams.
    if (r.status != 3 || !Contains(r.err, "not written")) said += "one file: " + Describe(r) + "\n";
    const Result batch = RunCli({"convert", "--to", "jpg", "--out-dir", locked, hat});
    if (batch.status != 3 || !Contains(batch.err, "cannot write to")) said += "batch: " + Describe(batch) + "\n";
    return said;
  });
  // The exact sentence serves as a signal: only this text skips the test, and any other text is a
  // failure reported below.
  if (failures == unreachable) GTEST_SKIP() << unreachable;
  EXPECT_EQ(failures, "");
  EXPECT_TRUE(fs::is_empty(locked));
  fs::permissions(locked, fs::perms::owner_all);
}

// A device or a FIFO is written in place and keeps no trace of the write, so only the writer can
// tell whether it worked: /dev/null takes every format, /dev/full refuses every one.
TEST_F(CliTest, DeviceAndFifoTargetsReportTheWritersResult) {
  REQUIRE_CORPUS();
  const std::string hat = CopyAs("bmp/wuffs/hat.bmp", "hat.bmp");
  for (const char* ext : {"bmp", "jpg", "jpp", "jpc", "jp2"}) {
    SCOPED_TRACE(ext);
    // The link gives the device a name with an extension, from which the tool chooses the format.
    // The conversion therefore goes through a different writer in each round while the target
    // stays the same device.
    const std::string sink = dir + "/null." + ext;
    const std::string full = dir + "/full." + ext;
    ASSERT_EQ(::symlink("/dev/null", sink.c_str()), 0);
    ASSERT_EQ(::symlink("/dev/full", full.c_str()), 0);
    const Result written = RunCli({"convert", "-q", hat, sink});
    EXPECT_EQ(written.status, 0) << Describe(written);
    EXPECT_EQ(written.err, "");
    const Result refused = RunCli({"convert", "-q", hat, full});
    EXPECT_EQ(refused.status, 3) << Describe(refused);
    EXPECT_TRUE(Contains(refused.err, "not written")) << refused.err;
  }
  // After all the conversions /dev/null must still be a character device. A tool running as root
  // that replaced its target with a finished file would have left an ordinary file there.
  struct stat device {};
  ASSERT_EQ(::stat("/dev/null", &device), 0);
  EXPECT_TRUE(S_ISCHR(device.st_mode));

  const std::string fifo = dir + "/pipe.bmp";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string received;
  // The reader runs in a thread of its own and is started first. Opening a FIFO waits for the
  // other end, and RunCli returns only when the tool has finished, so reading afterwards in the
  // same thread would wait forever.
  std::thread reader([&] {
    const int fd = ::open(fifo.c_str(), O_RDONLY);
    char buffer[65536];
    // The read returns 0 once the tool has closed its end, which ends the loop. A failed open
    // skips the loop altogether.
    for (ssize_t n; fd >= 0 && (n = ::read(fd, buffer, sizeof buffer)) > 0;)
      received.append(buffer, static_cast<size_t>(n));
    if (fd >= 0) ::close(fd);
  });
  const Result piped = RunCli({"convert", "-q", hat, fifo});
  // The string is filled by the thread, so it may be looked at only after the join.
  reader.join();
  EXPECT_EQ(piped.status, 0) << Describe(piped);
  const Result file = RunCli({"convert", "-q", hat, dir + "/file.bmp"});
  ASSERT_EQ(file.status, 0) << Describe(file);
  EXPECT_EQ(received, testpaths::ReadFile(dir + "/file.bmp"));
}

// Needs neither the corpus nor a scratch folder, so it does without the fixture and also runs
// where no corpus is present.
TEST(CliOptions, HelpVersionAndUsageErrors) {
  Result r = RunCli({"--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("Usage: lumatra-cli convert [OPTION]... IN OUT\n", 0), 0u) << r.out;
  EXPECT_TRUE(Contains(r.out, "\n       lumatra-cli compare IMAGE")) << r.out;
  // Fragments of the help text, which ties the documented options to the ones the tests here use.
  // The space after "--shard auto " keeps that entry from being satisfied by "--shard auto/N"
  // alone.
  for (const char* option :
       {"--lib own|ijg|auto", "-q, --quiet", "--threads N", "--from EXT", "-t, --to EXT", "-o, --out-dir DIR",
        "-T, --files-from LIST", "--shard K/N", "-j, --jobs N", "-0, --null", "--shard auto ", "--shard auto/N",
        "--skip-existing", "--report FILE", "--dry-run", "--keep-tree BASE", "3 when an output could not be written"}) {
    EXPECT_TRUE(Contains(r.out, option)) << option;
  }
  EXPECT_EQ(RunCli({"convert", "--help"}).status, 0);
  r = RunCli({"--version"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, std::string("lumatra-cli (Lumatra) ") + LUMATRA_VERSION + "\n");

  // Each row is a command line and a part of the message it must produce. The files named in them
  // are not created here, so an answer with status 2 shows that the arguments were judged before
  // an input was opened; an unreadable input would give 1.
  const struct {
    std::vector<std::string> args;
    const char* message;
  } errors[] = {
      {{}, "missing command"},
      {{"frobnicate"}, "unknown command 'frobnicate'"},
      {{"--bogus"}, "unrecognized option '--bogus'"},
      {{"convert", "a.bmp", "b.jpg", "--bogus"}, "unrecognized option '--bogus'"},
      {{"convert", "a.bmp", "b.jpg", "-z"}, "invalid option -- 'z'"},
      {{"convert", "a.bmp", "b.jpg", "--quiet=yes"}, "option '--quiet' doesn't allow an argument"},
      {{"convert", "a.bmp", "b.jpg", "-j"}, "option '-j' requires an argument"},
      {{"convert", "a.bmp"}, "convert needs IN and OUT"},
      {{"convert", "a.bmp", "b.jpg", "c.jpg"}, "too many arguments"},
      {{"convert", "a.bmp", "b.jpg", "--quality"}, "option '--quality' requires an argument"},
      {{"convert", "a.bmp", "b.jpg", "--quality", "0"}, "invalid quality '0' (use an integer from 1 to 100)"},
      {{"convert", "a.bmp", "b.jpg", "--quality", "101"}, "invalid quality '101'"},
      {{"convert", "a.bmp", "b.jpg", "--quality", "7x"}, "invalid quality '7x'"},
      {{"convert", "a.bmp", "b.jpg", "--quality", "-5"}, "invalid quality '-5'"},
      {{"convert", "a.bmp", "b.jpg", "--quality", "99999999999"}, "invalid quality"},
      {{"convert", "a.bmp", "b.jp2", "--ratio", "0"}, "invalid ratio '0' (use an integer from 1 to 300)"},
      {{"convert", "a.bmp", "b.jp2", "--ratio=301"}, "invalid ratio '301'"},
      {{"convert", "a.bmp", "b.jpg", "--lib", "libjpeg"}, "invalid library 'libjpeg' for --lib (use own, ijg or auto)"},
      {{"convert", "--to", "jpeg", "--out-dir", "/tmp", "a.bmp"}, "invalid output type 'jpeg' for --to"},
      {{"convert", "--to", "Jpg", "--out-dir", "/tmp", "a.bmp"}, "invalid output type 'Jpg'"},
      {{"convert", "--to", "jpg", "a.bmp"}, "--to needs --out-dir"},
      {{"convert", "--out-dir", "/tmp", "a.bmp"}, "--out-dir needs --to"},
      {{"convert", "--to", "jpg", "--out-dir", "/tmp"}, "no input files"},
      {{"convert", "--to", "jpg", "--out-dir", "/tmp", "--jobs", "0", "a.bmp"}, "invalid job count '0'"},
      {{"convert", "a.bmp", "b.jpg", "--jobs", "2"}, "--jobs works with --to and --out-dir only"},
      {{"convert", "-", "b.jpg"}, "IN '-' needs --from EXT, the type read from standard input"},
      {{"convert", "a.bmp", "-"}, "OUT '-' needs --to EXT, the type written to standard output"},
      {{"convert", "a.bmp", "b.jpg", "--from", "bmp"}, "--from works with IN '-' only"},
      {{"convert", "-", "b.jpg", "--from", "gif"}, "invalid input type 'gif' for --from"},
      {{"convert", "a.bmp", "b.jpg", "--threads", "0"}, "invalid thread count '0'"},
      {{"convert", "a.bmp", "b.jpg", "--files-from", "list"}, "--files-from and --shard work with --to and --out-dir"},
      {{"convert", "a.bmp", "b.jpg", "--shard", "1/2"}, "--files-from and --shard work with --to and --out-dir"},
      {{"convert", "-t", "jpg", "-o", "/tmp", "--shard", "3/2", "a.bmp"},
       "invalid shard '3/2' (use K/N with K from 1 to N)"},
      {{"convert", "-t", "jpg", "-o", "/tmp", "--shard=0/2", "a.bmp"}, "invalid shard '0/2'"},
      {{"convert", "-t", "jpg", "-o", "/tmp", "--shard", "2", "a.bmp"}, "invalid shard '2'"},
      {{"convert", "-t", "jpg", "-o", "/tmp", "-"}, "'-' cannot be a batch input"},
      {{"convert", "a.bmp", "b.jpg", "--skip-existing"}, "--skip-existing works with --to and --out-dir only"},
      {{"convert", "a.bmp", "b.jpg", "--dry-run", "--report", "r"}, "--dry-run works with --to and --out-dir only"},
      {{"convert", "a.bmp", "b.jpg", "--keep-tree", "."}, "--keep-tree works with --to and --out-dir only"},
      {{"convert", "-t", "jpg", "-o", "/tmp", "-0", "a.bmp"}, "--null works with --files-from only"},
      {{"convert", "-t", "jpg", "-o", "/tmp", "--report=", "a.bmp"}, "empty file name for --report"},
      {{"convert", "-t", "jpg", "-o", "/tmp", "--keep-tree", "", "a.bmp"}, "empty folder name for --keep-tree"},
      {{"convert", "-t", "jpg", "-o", "/tmp", "--shard", "auto/0", "a.bmp"}, "invalid shard 'auto/0'"},
      {{"convert", "-t", "jpg", "-o", "/tmp", "--shard", "automatic", "a.bmp"}, "invalid shard 'automatic'"},
      // compare parses as convert does, with the same words.
      {{"compare"}, "compare needs IMAGE"},
      {{"compare", "a.bmp", "b.bmp"}, "compare takes one IMAGE"},
      {{"compare", "a.bmp", "--bogus"}, "unrecognized option '--bogus'"},
      {{"compare", "-x", "a.bmp"}, "invalid option -- 'x'"},
      {{"compare", "a.bmp", "--csv=yes"}, "option '--csv' doesn't allow an argument"},
      {{"compare", "a.bmp", "--plot"}, "option '--plot' requires an argument"},
      {{"compare", "a.bmp", "--plot="}, "empty file name for --plot"},
  };
  for (const auto& e : errors) {
    SCOPED_TRACE(::testing::PrintToString(e.args));
    r = RunCli(e.args);
    // Usage errors have a status of their own, so a script can tell a wrong call from a picture
    // that could not be read (1) or written (3).
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.out.empty());
    EXPECT_TRUE(Contains(r.err, std::string("lumatra-cli: ") + e.message)) << r.err;
    EXPECT_TRUE(Contains(r.err, "Try 'lumatra-cli --help' for more information.")) << r.err;
  }
  // compare's help is the same text; its options go before or after IMAGE, in both forms.
  EXPECT_EQ(RunCli({"compare", "--help"}).out, RunCli({"--help"}).out);
  // Both orders name a file that does not exist. Getting as far as the complaint about the file
  // proves that the options were understood, which a status of 2 would deny.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"compare", "/nonexistent.bmp", "--plot=x.svg", "--csv"},
                                             {"compare", "--json", "--plot", "x.svg", "/nonexistent.bmp"}}) {
    r = RunCli(args);
    EXPECT_EQ(r.status, 1) << Describe(r);
    EXPECT_TRUE(Contains(r.err, "cannot read /nonexistent.bmp")) << r.err;
  }
  // The boundaries themselves are accepted (the missing input is what fails then).
  for (const char* q : {"1", "100"})
    EXPECT_EQ(RunCli({"convert", "/nonexistent.bmp", "b.jpg", "--quality", q}).status, 1);
  // The same for the ratio: 1 and 300 are the outermost values allowed, next to 0 and 301, which
  // the table above expects to be refused.
  for (const char* n : {"1", "300"})
    EXPECT_EQ(RunCli({"convert", "/nonexistent.bmp", "b.jp2", "--ratio", n}).status, 1);
}

TEST_F(CliTest, BatchConvertsInParallelAndSummarises) {
  REQUIRE_CORPUS();
  const std::string out = dir + "/out";
  fs::create_directory(out);
  const std::vector<std::string> inputs = {
      CopyAs("bmp/wuffs/hat.bmp", "hat.bmp"), CopyAs("jpeg/libjpeg-turbo/testorig.jpg", "testorig.jpg"),
      CopyAs("j2k/openjpeg/relax.jp2", "relax.jp2"), CopyAs("bmp/libjpeg-turbo/testimg.bmp", "testimg.bmp")};
  // Three jobs for four files, so at least one file has to wait until a job is free.
  std::vector<std::string> args = {"convert", "--to", "jpg", "--out-dir", out, "--jobs", "3"};
  args.insert(args.end(), inputs.begin(), inputs.end());
  Result r = RunCli(args);
  ASSERT_EQ(r.status, 0) << Describe(r);
  // An output takes its input's name with the extension replaced by the type asked for. The result
  // lines are looked up one by one, without regard to order, since parallel jobs may finish in any
  // sequence.
  for (const char* name : {"hat.jpg", "testorig.jpg", "relax.jpg", "testimg.jpg"}) {
    EXPECT_GT(JpegSize(out + "/" + name).width, 0) << name;
    EXPECT_TRUE(Contains(r.out, "-> " + out + "/" + name + "\n")) << r.out;
  }
  EXPECT_TRUE(Contains(r.err, "lumatra-cli: 4 of 4 files converted")) << r.err;
  EXPECT_FALSE(Contains(r.err, "\r"));  // no progress line: standard error is not a terminal

  // One bad file among good ones: the others are still written, and the status says so.
  testpaths::WriteFile(dir + "/bad.bmp", "BM");
  // The bad file stands between two good ones, so the test sees both that earlier work is kept and
  // that the batch goes on. The type in capitals turns up unchanged in the output names, as in
  // hat.JP2.
  r = RunCli({"convert", "--to", "JP2", "--out-dir", out, inputs[0], dir + "/bad.bmp", inputs[1]});
  EXPECT_EQ(r.status, 1) << Describe(r);
  EXPECT_TRUE(Contains(r.err, "lumatra-cli: 2 of 3 files converted, 1 failed")) << r.err;
  EXPECT_TRUE(Contains(r.err, "bad.bmp' as a BMP file")) << r.err;
  EXPECT_TRUE(Contains(r.out, "bad.JP2: failed")) << r.out;
  EXPECT_EQ(Jpeg2000Size(out + "/hat.JP2", true), (Size{90, 112}));
  EXPECT_EQ(Jpeg2000Size(out + "/testorig.JP2", true), (Size{227, 149}));
  // The failed input must not leave an empty or partial output under the name it would have had.
  EXPECT_FALSE(fs::exists(out + "/bad.JP2"));
}

// Standard error on a terminal: the progress line is drawn and cleared before each report.
TEST_F(CliTest, BatchShowsProgressOnATerminal) {
  REQUIRE_CORPUS();
  const std::string a = CopyAs("bmp/wuffs/hat.bmp", "hat.bmp");
  const std::string b = CopyAs("jpeg/libjpeg-turbo/testorig.jpg", "testorig.jpg");
  // A pseudo-terminal plays the user's screen: the tool writes to the slave side and the test
  // reads the master. O_NOCTTY keeps it from becoming the test program's controlling terminal.
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  // The slave side has to be granted and unlocked through the master before it can be opened by
  // name.
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const std::string slaveName = ptsname(master);
  // With one job the files run one after the other, which makes the progress line predictable: it
  // first shows none of two converted and one running.
  CliArgv argv({"convert", "--to", "bmp", "--out-dir", dir, "--jobs", "1", a, b});
  const pid_t pid = fork();
  if (pid == 0) {
    // The slave is opened in the child alone. If the test program held it open as well, reading
    // from the master would not end when the tool exits.
    const int slave = open(slaveName.c_str(), O_RDWR);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(slave, 2);
    close(master);
    execv(argv.program(), argv.data());
    _exit(127);
  }
  std::string terminal;
  char buffer[1024];
  // The terminal is emptied before the wait for the child. Waiting first could block both sides: a
  // terminal holds a limited amount of output, and the tool cannot exit while a write is stuck.
  for (;;) {
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) break;  // EIO once the child has closed the terminal
    terminal.append(buffer, static_cast<size_t>(n));
  }
  int status = 0;
  waitpid(pid, &status, 0);
  close(master);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The carriage return goes back to the start of the line and the escape sequence clears it to
  // the end, so each progress line is drawn over the one before.
  EXPECT_TRUE(Contains(terminal, "\r\033[K[0/2] converted, 1 running")) << ::testing::PrintToString(terminal);
  EXPECT_TRUE(Contains(terminal, "[1/2] converted")) << ::testing::PrintToString(terminal);
  // The last report clears the line; its boxes and the summary follow.
  EXPECT_TRUE(Contains(terminal, "\r\033[K[Lumatra] Decoding time = ")) << ::testing::PrintToString(terminal);
  EXPECT_TRUE(Contains(terminal, "\nlumatra-cli: 2 of 2 files converted")) << ::testing::PrintToString(terminal);
}

TEST_F(CliTest, BatchRefusesCollidingNamesAndMissingFolders) {
  REQUIRE_CORPUS();
  const std::string a = CopyAs("bmp/wuffs/hat.bmp", "hat.bmp");
  // The second input is a JPEG named like the first one, so hat.bmp and hat.jpg would both become
  // hat.jpp.
  const std::string b = CopyAs("jpeg/libjpeg-turbo/testorig.jpg", "hat.jpg");
  Result r = RunCli({"convert", "--to", "jpp", "--out-dir", dir, a, b});
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(Contains(r.err, "would both be written to '" + dir + "/hat.jpp'")) << r.err;
  // The clash is found before any work starts: not even the first of the two may have been
  // converted.
  EXPECT_FALSE(fs::exists(dir + "/hat.jpp"));

  r = RunCli({"convert", "--to", "jpp", "--out-dir", dir + "/missing", a});
  EXPECT_EQ(r.status, 3);
  EXPECT_TRUE(Contains(r.err, "cannot write to '" + dir + "/missing': No such file or directory")) << r.err;
  // Here the output folder is an ordinary file, the scratch copy of hat.bmp. That also ends with
  // status 3, as with a missing folder.
  r = RunCli({"convert", "--to", "jpp", "--out-dir", a, b});
  EXPECT_EQ(r.status, 3);
  EXPECT_TRUE(Contains(r.err, "not a folder")) << r.err;
}

// compare's machine-readable forms, checked against what convert writes for the same setting:
// the bytes of a JPEG at q75 and its PSNR against the source after opening it again.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t begin = 0;
  // A newline ends a line and does not start another, so "a\nb\n" and "a\nb" both give two lines,
  // while an empty line in between is kept. The count of CSV rows below relies on this: the final
  // newline must not add a row.
  while (begin < text.size()) {
    const size_t end = text.find('\n', begin);
    lines.push_back(text.substr(begin, end == std::string::npos ? std::string::npos : end - begin));
    if (end == std::string::npos) break;
    begin = end + 1;
  }
  return lines;
}

// A quotation mark switches between quoted and plain text and is itself dropped, and a comma
// separates fields only outside quotes. The line "a,b",c gives the two fields a,b and c.
std::vector<std::string> CsvFields(const std::string& line) {
  std::vector<std::string> fields;
  std::string field;
  bool quoted = false;
  for (char c : line) {
    if (c == '"') {
      quoted = !quoted;
    } else if (c == ',' && !quoted) {
      fields.push_back(field);
      field.clear();
    } else {
      field += c;
    }
  }
  // The last field has no comma after it and is added here, so a line always gives one field more
  // than it has separating commas.
  fields.push_back(field);
  return fields;
}

TEST_F(CliTest, CompareCsvAgreesWithConvertAndJsonHoldsTheSamePoints) {
  REQUIRE_CORPUS();
  const std::string input = CopyAs("bmp/wuffs/hat.bmp", "hat.bmp");
  const Result csv = RunCli({"compare", input, "--csv"});
  ASSERT_EQ(csv.status, 0) << Describe(csv);
  const std::vector<std::string> lines = Lines(csv.out);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "codec,setting,bytes,bpp,ratio,PSNR (RGB),save_ms,open_ms");
  // 13 qualities for each JPEG library, JPP at its one quality, 10 JPEG 2000 ratios.
  ASSERT_EQ(lines.size(), 1u + 13 + 13 + 1 + 10) << csv.out;

  // The same setting as one CSV row, but made by convert: the file's size and the PSNR of its
  // decoded picture are the values that row has to repeat.
  const std::string jpg = dir + "/q75.jpg", back = dir + "/q75.bmp";
  ASSERT_EQ(RunCli({"convert", input, jpg, "--quality", "75"}).status, 0);
  ASSERT_EQ(RunCli({"convert", jpg, back}).status, 0);
  const double psnr = tools::Psnr(ReadBmp24(input), ReadBmp24(back));
  bool found = false;
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::vector<std::string> f = CsvFields(lines[i]);
    ASSERT_EQ(f.size(), 8u) << lines[i];
    EXPECT_GT(std::stod(f[2]), 0) << lines[i];
    // The row is looked up by codec and setting, so the order of the rows may change. The flag
    // makes sure it was met at all; otherwise the two comparisons would silently be left out.
    if (f[0] == "OrvoJpegLib JPEG" && f[1] == "q75") {
      found = true;
      EXPECT_EQ(std::stoul(f[2]), fs::file_size(jpg));
      // Field 5 is the PSNR. A value printed with two decimals is off by at most 0.005, and the
      // tolerance lies just above that.
      EXPECT_NEAR(std::stod(f[5]), psnr, 0.006);
    }
  }
  EXPECT_TRUE(found) << csv.out;

  const Result json = RunCli({"compare", input, "--json"});
  ASSERT_EQ(json.status, 0) << Describe(json);
  EXPECT_EQ(json.out.rfind("{\n  \"image\": ", 0), 0u) << json.out;
  EXPECT_TRUE(Contains(json.out, "\"width\": 90,\n  \"height\": 112,")) << json.out;
  size_t points = 0;
  // Counts how often the key occurs, going on one character after each hit. Each measured point
  // carries it once, so the number must equal the CSV rows without the header: 38 lines give 37
  // points.
  for (size_t at = json.out.find("\"PSNR (RGB)\": "); at != std::string::npos;
       at = json.out.find("\"PSNR (RGB)\": ", at + 1)) {
    ++points;
  }
  EXPECT_EQ(points, lines.size() - 1);
  ASSERT_GE(json.out.size(), 6u);
  // Together with the check of the beginning this shows that the JSON text is complete: the list
  // of points and the outer object are both closed and nothing follows them.
  EXPECT_EQ(json.out.substr(json.out.size() - 6), "  ]\n}\n");
  EXPECT_TRUE(Contains(json.out, "\"codec\": \"JPEG 2000\", \"setting\": \"r50\"")) << json.out;
  EXPECT_TRUE(json.err.empty()) << json.err;
}

}  // namespace
