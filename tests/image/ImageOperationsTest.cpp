// OpenImage and SaveImage: each failure kind with its reason, the messages in the viewer's order
// with their kinds, the cut flag and the size written; nothing is shown while they run.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "JpegTestSupport.h"
#include "codec/CodecThreads.h"
#include "codec/ThreadPool.h"
#include "common/ScriptedHost.h"
#include "common/TestPaths.h"
#include "image/ImageOperations.h"
#include "platform/Host.h"

using namespace orvo;

namespace {

using jpegtest::Bmp24File;
using jpegtest::Smooth;

// Drives OpenImage and SaveImage on small pictures made in a scratch folder and compares the
// OperationResult they return with the expected failure kind, reason, messages and flags. Hold
// writes a smooth BMP and opens it, so the save tests start from a picture that came through
// OpenImage. Files saved that way are then cut, extended or given an extra segment, and become
// inputs for the open tests. The scripted host stands behind each test: messages belong in the
// result and not in boxes, except where showAsRaised asks for both. Expected texts that carry a
// system error are built from strerror, so they follow the C library's wording.
std::string Sys(int error) { return std::strerror(error); }

// Keeps the order in which the messages were raised, so comparing the whole vector checks count,
// wording and order at once.
std::vector<std::string> Texts(const OperationResult& result) {
  std::vector<std::string> texts;
  for (const OperationMessage& message : result.messages) texts.push_back(message.text);
  return texts;
}

// An empty result gives an empty vector, so a loop over these kinds passes when there are no
// messages; tests that need a message check for one separately.
std::vector<MessageKind> Kinds(const OperationResult& result) {
  std::vector<MessageKind> kinds;
  for (const OperationMessage& message : result.messages) kinds.push_back(message.kind);
  return kinds;
}

// Gives each test its own folder and a recording host. Paths are built inside that folder, so a
// name such as "none.bmp" is missing unless the test itself wrote it.
class ImageOperationsTest : public ::testing::Test {
 protected:
  void SetUp() override { m_dir = testpaths::ScratchDir(); }
  std::string Path(const std::string& name) const { return m_dir + "/" + name; }
  // A 64 x 48 picture held as if opened from a BMP file.
  void Hold(CDibImage& image) {
    testpaths::WriteFile(Path("held.bmp"), Bmp24File(Smooth(64, 48)));
    // ASSERT_TRUE works only in a function returning void, which is why the picture comes back
    // through the parameter.
    ASSERT_TRUE(OpenImage(image, {Path("held.bmp"), ImageFormat::bmp}).Succeeded());
  }

  CScriptedHost m_host;  // records any box shown: none may be
  // Must stay declared after m_host: members are built in order and destroyed in reverse, so the
  // host exists before the scope refers to it and outlives it.
  ScopedHost m_scope{m_host};
  std::string m_dir;
};

}  // namespace

// Each format meets a file of the wrong content or a path that does not exist, and the two must
// come back as inputDamaged and inputMissing. The reason is the bare cause without the file's
// name; the general message wraps it as "Can not read <path>: <reason>.".
TEST_F(ImageOperationsTest, OpenFailuresTellInputFromItsKind) {
  testpaths::WriteFile(Path("text.bmp"), "no picture in here");
  testpaths::WriteFile(Path("text.jpg"), "no picture in here");
  testpaths::WriteFile(Path("text.jpp"), "abc");
  testpaths::WriteFile(Path("text.jp2"), "no picture in here");
  // The reason and the texts are held apart because they can differ: for the JPG that is no JPEG,
  // the reason appears in none of the messages, which are the reader's own two boxes.
  struct Case {
    const char* name;
    std::string path;
    ImageFormat format;
    JpegLibrary library;
    FailureKind failure;
    std::string reason;
    std::vector<std::string> texts;
    bool opensWindow;
  } cases[] = {
      {"missing BMP",
       Path("none.bmp"),
       ImageFormat::bmp,
       JpegLibrary::own,
       FailureKind::inputMissing,
       Sys(ENOENT),
       {"Can not read " + Path("none.bmp") + ": " + Sys(ENOENT) + "."},
       false},
      {"not a BMP",
       Path("text.bmp"),
       ImageFormat::bmp,
       JpegLibrary::own,
       FailureKind::inputDamaged,
       "it is not a BMP file that this program can read",
       {"Can not read " + Path("text.bmp") + ": it is not a BMP file that this program can read."},
       false},
      {"short JPP",
       Path("text.jpp"),
       ImageFormat::jpp,
       JpegLibrary::own,
       FailureKind::inputDamaged,
       "it is not a JPP file that this program can read",
       {"Can not read " + Path("text.jpp") + ": it is not a JPP file that this program can read."},
       false},
      {"not JPEG 2000",
       Path("text.jp2"),
       ImageFormat::jpeg2000,
       JpegLibrary::own,
       FailureKind::inputDamaged,
       "it is not a JPEG 2000 file that this program can read",
       {"Can not read " + Path("text.jp2") + ": it is not a JPEG 2000 file that this program can read."},
       false},
      {"missing JPEG 2000",
       Path("none.jp2"),
       ImageFormat::jpeg2000,
       JpegLibrary::own,
       FailureKind::inputMissing,
       Sys(ENOENT),
       {"Can not read " + Path("none.jp2") + ": " + Sys(ENOENT) + "."},
       false},
      // The JPG window opens empty behind the readers' own boxes.
      {"not a JPEG, own codec",
       Path("text.jpg"),
       ImageFormat::jpg,
       JpegLibrary::own,
       FailureKind::inputDamaged,
       "it is not a JPG file this library reads",
       {"Can not read the file header", "Format not supported, sorry!"},
       true},
      {"missing JPEG, own codec",
       Path("none.jpg"),
       ImageFormat::jpg,
       JpegLibrary::own,
       FailureKind::inputMissing,
       Sys(ENOENT),
       {"Can not read this jpg file!", "Can not read " + Path("none.jpg") + ": " + Sys(ENOENT) + "."},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CDibImage image;
    const OperationResult result = OpenImage(image, {c.path, c.format, c.library});
    EXPECT_FALSE(result.Succeeded());
    EXPECT_EQ(result.failure, c.failure);
    // The two predicates must part the kinds: a failed open counts as an input failure and never
    // also as an output one.
    EXPECT_TRUE(IsInputFailure(result.failure));
    EXPECT_FALSE(IsOutputFailure(result.failure));
    EXPECT_EQ(result.reason, c.reason);
    EXPECT_EQ(Texts(result), c.texts);
    for (MessageKind kind : Kinds(result)) EXPECT_EQ(kind, MessageKind::failure);
    EXPECT_EQ(result.opensWindow, c.opensWindow);
    EXPECT_FALSE(image.HasImage());
  }
  EXPECT_TRUE(m_host.Boxes().empty());
}

// Three forms of one saved JPG are opened: whole, cut inside its scan, and with a DRI segment.
// None of them is a failure; what differs is the inputCut flag and the number of notes.
TEST_F(ImageOperationsTest, AnOpenReportsTheDecoderNotesAsNotesAndTheCutFlag) {
  // Our encoder's file with a restart interval added by libjpeg: the note comes before the time.
  CDibImage image;
  Hold(image);
  const std::string jpg = Path("a.jpg");
  ASSERT_TRUE(SaveImage(image, {jpg, ImageFormat::jpg, 80}).Succeeded());
  const std::string file = testpaths::ReadFile(jpg);

  CDibImage opened;
  const OperationResult whole = OpenImage(opened, {jpg, ImageFormat::jpg});
  EXPECT_TRUE(whole.Succeeded()) << whole.reason;
  EXPECT_FALSE(whole.inputCut);
  ASSERT_EQ(whole.messages.size(), 1u);
  EXPECT_EQ(whole.messages[0].kind, MessageKind::note);
  // rfind with position 0 is a starts-with test. The figure behind the prefix changes from run to
  // run, so only the prefix is compared.
  EXPECT_EQ(whole.messages[0].text.rfind("\nDecoding time = ", 0), 0u) << whole.messages[0].text;
  EXPECT_EQ(opened.m_nWidth, 64);

  // Cut inside the scan: the picture is held, the flag says it was made up.
  const std::string cut = Path("cut.jpg");
  // FF DA is the marker that starts the scan. Cutting halfway between it and the end leaves all
  // headers whole, so the decoder knows the picture's size and loses only coded data.
  const std::size_t sos = file.find("\xFF\xDA");
  ASSERT_NE(sos, std::string::npos);
  testpaths::WriteFile(cut, file.substr(0, sos + (file.size() - sos) / 2));
  // Both libraries must agree that a cut file is a success with inputCut set, so a caller has to
  // look at the flag as well as at Succeeded().
  for (JpegLibrary library : {JpegLibrary::own, JpegLibrary::ijg}) {
    CDibImage cutImage;
    const OperationResult result = OpenImage(cutImage, {cut, ImageFormat::jpg, library});
    EXPECT_TRUE(result.Succeeded());
    EXPECT_TRUE(result.inputCut);
    EXPECT_TRUE(cutImage.HasImage());
  }

  // A DRI segment: the decoder's note on it, then the decoding time, both notes.
  std::string noted = file;
  // The search starts at 2 to pass the two-byte start marker. The segment goes in front of the
  // frame header, and so ahead of the scan it applies to.
  const std::size_t sof = noted.find("\xFF\xC0", 2);
  ASSERT_NE(sof, std::string::npos);
  // The length 6 is needed because the segment holds zero bytes; without it the string would stop
  // after FF DD. The bytes are the marker, the segment length 4 and an interval of 0. Zero means
  // no restarts, so the scan, which has no restart markers, still fits its headers.
  const std::string dri("\xFF\xDD\x00\x04\x00\x00", 6);
  noted.insert(sof, dri);
  const std::string restart = Path("restart.jpg");
  testpaths::WriteFile(restart, noted);
  CDibImage withNotes;
  const OperationResult notes = OpenImage(withNotes, {restart, ImageFormat::jpg});
  ASSERT_EQ(notes.messages.size(), 2u);
  EXPECT_EQ(notes.messages[0].text, "restart_interval=0");
  EXPECT_EQ(notes.messages[0].kind, MessageKind::note);
  EXPECT_EQ(notes.messages[1].kind, MessageKind::note);
  EXPECT_TRUE(m_host.Boxes().empty());
}

// Good saves come first, then a table of failing ones, then the errno mapping on its own. A
// missing folder fails when the output is opened, while a link to /dev/full opens and fails only
// when bytes are written, so both stages are covered.
TEST_F(ImageOperationsTest, SavesReportTheSizeTheNotesAndEachFailureKind) {
  CDibImage image;
  Hold(image);
  // Written: the size of the file, the statistics as a note.
  for (const char* name : {"o.bmp", "o.jpg", "o.jpp", "o.jp2", "o.jpc"}) {
    SCOPED_TRACE(name);
    const std::string path = Path(name);
    // Drops the leading "o.", so SaveFormatOfExtension gets the extension without its dot, such as
    // "jp2".
    const std::string ext = std::string(name).substr(2);
    const OperationResult result = SaveImage(image, {path, SaveFormatOfExtension(ext.c_str()), 75, 20});
    EXPECT_TRUE(result.Succeeded()) << result.reason;
    EXPECT_EQ(result.reason, "");
    ASSERT_TRUE(testpaths::FileExists(path));
    // A negative bytesWritten means no size was given, and then there is nothing to compare with
    // the file.
    if (result.bytesWritten >= 0) {
      EXPECT_EQ(result.bytesWritten, static_cast<long long>(testpaths::ReadFile(path).size()));
    }
    for (MessageKind kind : Kinds(result)) EXPECT_EQ(kind, MessageKind::note);
  }
  // File header, info header and pixels: a row of 64 pixels takes 192 bytes, already a multiple of
  // 4 and so without padding, and 48 rows make 9216, for 9270 bytes in all.
  EXPECT_EQ(SaveImage(image, {Path("s.bmp"), ImageFormat::bmp}).bytesWritten, 14 + 40 + 64 * 3 * 48);

  // A link named like each format onto a device that is always full.
  for (const char* name : {"full.bmp", "full.jpg", "full.jpp", "full.jp2"}) {
    ASSERT_EQ(::symlink("/dev/full", Path(name).c_str()), 0);
  }
  CDibImage empty;
  // The holder is a pointer so that rows can choose between the held picture and the empty one.
  // osError is 0 where the save is refused without a system error. reasonHas is only a part of the
  // reason, since the JPEG 2000 rows expect a wording other than strerror's. ENOENT, which means
  // inputMissing on an open, is outputIo on a save.
  struct Case {
    const char* name;
    CDibImage* image;
    std::string path;
    ImageFormat format;
    JpegLibrary library;
    FailureKind failure;
    int osError;
    std::string reasonHas;
  } cases[] = {
      {"missing folder, BMP", &image, Path("no/o.bmp"), ImageFormat::bmp, JpegLibrary::own, FailureKind::outputIo,
       ENOENT, Sys(ENOENT)},
      {"missing folder, own JPG", &image, Path("no/o.jpg"), ImageFormat::jpg, JpegLibrary::own, FailureKind::outputIo,
       ENOENT, Sys(ENOENT)},
      {"missing folder, IJG", &image, Path("no/o.jpg"), ImageFormat::jpg, JpegLibrary::ijg, FailureKind::outputIo,
       ENOENT, Sys(ENOENT)},
      {"missing folder, JPEG 2000", &image, Path("no/o.jp2"), ImageFormat::jpeg2000, JpegLibrary::own,
       FailureKind::outputIo, ENOENT, "cannot write its output"},
      {"full device, BMP", &image, Path("full.bmp"), ImageFormat::bmp, JpegLibrary::own, FailureKind::outputNoSpace,
       ENOSPC, Sys(ENOSPC)},
      {"full device, JPP", &image, Path("full.jpp"), ImageFormat::jpp, JpegLibrary::own, FailureKind::outputNoSpace,
       ENOSPC, Sys(ENOSPC)},
      {"full device, JPEG 2000", &image, Path("full.jp2"), ImageFormat::jpeg2000, JpegLibrary::own,
       FailureKind::outputNoSpace, ENOSPC, "no space is left on the device"},
      {"no image, BMP", &empty, Path("e.bmp"), ImageFormat::bmp, JpegLibrary::own, FailureKind::noImage, 0,
       "there is no image to save"},
      {"no image, JPEG 2000", &empty, Path("e.jp2"), ImageFormat::jpeg2000, JpegLibrary::own, FailureKind::noImage, 0,
       "there is no image to save"},
      {"unsupported type", &image, Path("o.png"), ImageFormat::unsupported, JpegLibrary::own,
       FailureKind::unsupportedType, 0, "unsupported"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const OperationResult result = SaveImage(*c.image, {c.path, c.format, 75, 20, c.library});
    EXPECT_EQ(result.failure, c.failure);
    EXPECT_EQ(result.osError, c.osError);
    EXPECT_NE(result.reason.find(c.reasonHas), std::string::npos) << result.reason;
    EXPECT_FALSE(IsInputFailure(result.failure));
    // Stops here on an empty list, since back() below needs at least one message.
    ASSERT_FALSE(result.messages.empty());
    EXPECT_EQ(result.messages.back().kind, MessageKind::failure);
    // Leaves out the two JPG rows and the unsupported type, for which only the kind of the last
    // message is checked.
    if (c.failure != FailureKind::unsupportedType && c.library == JpegLibrary::own && c.format != ImageFormat::jpg) {
      // The box that names the file and the reason ends the failure.
      EXPECT_EQ(result.messages.back().text, "Can not save " + c.path + ": " + result.reason + ".");
    }
  }
  EXPECT_TRUE(IsOutputFailure(FailureKind::outputPermission));
  // Checked directly because no row above yields a permission failure. A read-only file system
  // counts as permission, and a used-up quota counts as no space.
  EXPECT_EQ(OutputFailureOf(EACCES), FailureKind::outputPermission);
  EXPECT_EQ(OutputFailureOf(EROFS), FailureKind::outputPermission);
  EXPECT_EQ(OutputFailureOf(EDQUOT), FailureKind::outputNoSpace);
  EXPECT_EQ(OutputFailureOf(EIO), FailureKind::outputIo);
  EXPECT_TRUE(m_host.Boxes().empty());
}

// Uses a save that fails on a missing folder, because it raises several messages. With
// showAsRaised set they go to the host as boxes and are still kept in the result, in the same
// order, the "nBytes = " statistics first even though the save fails.
TEST_F(ImageOperationsTest, ShownAsRaisedTheBoxesComeInTheResultsOrder) {
  CDibImage image;
  Hold(image);
  SaveRequest request{Path("no/o.jpg"), ImageFormat::jpg};
  request.showAsRaised = true;
  const OperationResult result = SaveImage(image, request);
  ASSERT_GE(result.messages.size(), 2u);
  EXPECT_EQ(m_host.BoxTexts(), Texts(result));
  EXPECT_EQ(m_host.BoxTexts().front().rfind("nBytes = ", 0), 0u);
}

// A file cut short or damaged inside its scan opens, with the readers' own boxes first and then
// one more that says what the picture lacks; a stream far too short for the picture it declares is
// refused before its bitmap is made, with one box that says so, and no general one after it.
TEST_F(ImageOperationsTest, CutDamagedAndFarTooShortFilesSayOnceWhatTheyLack) {
  CDibImage held;
  Hold(held);
  ASSERT_TRUE(SaveImage(held, {Path("whole.jpg"), ImageFormat::jpg, 90}).Succeeded());
  ASSERT_TRUE(SaveImage(held, {Path("whole.jpp"), ImageFormat::jpp}).Succeeded());
  const std::string jpg = testpaths::ReadFile(Path("whole.jpg"));
  const std::string jpp = testpaths::ReadFile(Path("whole.jpp"));
  const std::size_t scan = 623;  // the own encoder's headers
  // The midpoint between the end of the headers and the end of the file, so the headers stay whole
  // and half of what follows them is lost.
  const std::string cutJpg = jpg.substr(0, (scan + jpg.size()) / 2);
  const std::string ends = "The file ends before its picture does: the rest of the picture is filled.";
  // The same cut with the end marker FF D9 put back behind it gives this text instead: the file
  // now ends properly, so the missing data counts as damage and not as an early end.
  const std::string damaged = "The picture data of this file is damaged: the rest of the picture is filled.";
  // A JPP header claiming 36000 x 39000 pixels, and 16 bytes behind it.
  std::string claim = std::string("\xA0\x8C\x58\x98\x32\x00", 6) + std::string(16, '\x55');
  // The 16 x 16 grey stream needs 32 bits, and no MCU can take fewer than 28: three bytes are
  // refused, four are not (and are the whole stream).
  const std::string grey("\x10\x00\x10\x00\x32\x00\x28\xA2\x8A\x00", 10);
  // The refused sizes follow from 28 bits for each 16 x 16 MCU. 36000 x 39000 pixels make 2250 x
  // 2438 = 5485500 MCUs, the last row rounded up, and so 153594000 bits or 19199250 bytes. One MCU
  // needs 3.5 bytes, rounded up to 4. The JPP header takes 6 bytes, so the first 9 bytes of the
  // grey file hold 3 of coded data.
  const struct {
    const char* name;
    std::string bytes;
    ImageFormat format;
    JpegLibrary library;
    bool opens;
    std::vector<std::string> last;  // the messages after the reader's first ones, in order
  } cases[] = {
      {"cut.jpg", cutJpg, ImageFormat::jpg, JpegLibrary::own, true, {ends}},
      {"cut-ijg.jpg", cutJpg, ImageFormat::jpg, JpegLibrary::ijg, true, {ends}},
      {"cut-eoi.jpg", cutJpg + "\xFF\xD9", ImageFormat::jpg, JpegLibrary::own, true, {damaged}},
      {"cut-eoi-ijg.jpg", cutJpg + "\xFF\xD9", ImageFormat::jpg, JpegLibrary::ijg, true, {damaged}},
      {"cut.jpp", jpp.substr(0, jpp.size() / 2), ImageFormat::jpp, JpegLibrary::own, true, {ends}},
      {"claim.jpp",
       claim,
       ImageFormat::jpp,
       JpegLibrary::own,
       false,
       {"This file is far too short for its picture (36000 x 39000 pixels): it holds 16 bytes of coded data, and "
        "the picture needs at least 19199250."}},
      {"grey3.jpp",
       grey.substr(0, 9),
       ImageFormat::jpp,
       JpegLibrary::own,
       false,
       {"This file is far too short for its picture (16 x 16 pixels): it holds 3 bytes of coded data, and the "
        "picture needs at least 4."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testpaths::WriteFile(Path(c.name), c.bytes);
    CDibImage image;
    const OperationResult result = OpenImage(image, {Path(c.name), c.format, c.library});
    EXPECT_EQ(result.opensWindow, c.opens);
    EXPECT_EQ(result.Succeeded(), c.opens);
    const std::vector<std::string> texts = Texts(result);
    // Must come before the next check, which steps back from end() by c.last.size() and would pass
    // the beginning of a shorter list.
    ASSERT_GE(texts.size(), c.last.size());
    EXPECT_EQ(std::vector<std::string>(texts.end() - static_cast<std::ptrdiff_t>(c.last.size()), texts.end()), c.last)
        << testing::PrintToString(texts);
    // A refused file gives exactly one message, which is also the reason; the files that open may
    // have the reader's own messages in front.
    if (!c.opens) {
      EXPECT_EQ(texts.size(), 1u) << testing::PrintToString(texts);
      EXPECT_EQ(result.reason, c.last.back());
      EXPECT_FALSE(image.HasImage());
    }
  }
  CDibImage image;
  testpaths::WriteFile(Path("grey.jpp"), grey);
  // The other side of the limit: with all 4 coded bytes present the same picture opens and is not
  // reported as cut.
  const OperationResult whole = OpenImage(image, {Path("grey.jpp"), ImageFormat::jpp});
  EXPECT_TRUE(whole.Succeeded());
  EXPECT_FALSE(whole.inputCut);
  EXPECT_TRUE(m_host.Boxes().empty());
}

// Saves and opens once with the default options, then again for each thread count on separate
// pools. Neither the thread count nor the codec path may change a byte of the file or the picture,
// and the pools' worker counts show that the request's options were really used.
TEST_F(ImageOperationsTest, TheOwnCodecCodesWithTheRequestsOptions) {
  // Strips of one MCU row, so that a small picture is cut for every thread.
  SetCodecMinStripMcus(1);
  // With MCUs 16 lines high, 256 lines make 16 MCU rows, more than the largest count of 6 threads
  // needs.
  testpaths::WriteFile(Path("big.bmp"), Bmp24File(Smooth(256, 256)));
  CDibImage image;
  ASSERT_TRUE(OpenImage(image, {Path("big.bmp"), ImageFormat::bmp}).Succeeded());
  for (const ImageFormat format : {ImageFormat::jpg, ImageFormat::jpp}) {
    const std::string name = format == ImageFormat::jpg ? "jpg" : "jpp";
    SCOPED_TRACE(name);
    SaveRequest save{Path("default." + name), format};
    ASSERT_TRUE(SaveImage(image, save).Succeeded());
    const std::string written = testpaths::ReadFile(save.path);
    CDibImage opened;
    ASSERT_TRUE(OpenImage(opened, {save.path, format}).Succeeded());
    // Copies the whole DIB block, so the later comparisons cover its header as well as its pixels.
    const std::string pixels(reinterpret_cast<const char*>(opened.m_pDib), opened.m_dwDibSize);

    // Each count on a pool of its own: the bytes and pixels of the defaults, and that pool's
    // threads did the work.
    for (const int threads : {1, 4, 6}) {
      SCOPED_TRACE(std::to_string(threads) + " threads");
      // Made afresh for each count, so the workers counted below come from this save alone.
      CThreadPool pool;
      save.path = Path(std::to_string(threads) + "." + name);
      // The request outlives each pool, so its codec options are set again on every round before
      // the save; otherwise it would point to the pool of the round before.
      save.codec = {FastestCodecPath(), threads, &pool};
      ASSERT_TRUE(SaveImage(image, save).Succeeded());
      EXPECT_EQ(testpaths::ReadFile(save.path), written);
      // The calling thread makes up the count: 4 threads take 3 workers, and 1 thread takes none.
      EXPECT_EQ(pool.Workers(), threads - 1);
      CThreadPool decoding;
      OpenRequest open{save.path, format};
      // The reference path goes first on this pool. The check that it added no workers lets the
      // later count be put down to the fastest path alone.
      open.codec = {CodecPath::Reference, threads, &decoding};
      CDibImage again;
      ASSERT_TRUE(OpenImage(again, open).Succeeded());
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(again.m_pDib), again.m_dwDibSize), pixels);
      // The reference path decodes on one thread whatever the count.
      EXPECT_EQ(decoding.Workers(), 0);
      open.codec.path = FastestCodecPath();
      ASSERT_TRUE(OpenImage(again, open).Succeeded());
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(again.m_pDib), again.m_dwDibSize), pixels);
      // The decoder's walk takes three threads or more.
      EXPECT_EQ(decoding.Workers(), threads >= 3 ? threads - 1 : 0);
    }
  }
  SetCodecMinStripMcus(0);
}
