// The encoders' statuses: each refusal Encode checks before coding, an output area too small for
// the stream, and ok, for both encoders and both sources (whole rows and bands).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "codec/CodecStatus.h"
#include "codec/JpegEncoder.h"
#include "codec/JppEncoder.h"
#include "support/CodecTestImages.h"

using namespace orvo;

namespace {

struct StatusCase {
  const char* name;
  bool source;  // rows given
  int width, height;
  std::size_t capacity;
  CodecStatus status;
};

template <class Encoder>
void ExpectStatuses(std::size_t headerSize) {
  const codectest::Bitmap24 picture(64, 48);
  const std::size_t roomy = 1 << 20;
  const StatusCase cases[] = {
      {"ok", true, 64, 48, roomy, CodecStatus::ok},
      {"no rows", false, 64, 48, roomy, CodecStatus::encodeRefused},
      {"wider than 65535", true, 65536, 1, roomy, CodecStatus::encodeRefused},
      {"no room for the headers", true, 64, 48, headerSize - 1, CodecStatus::outputFull},
      {"zero width", true, 0, 48, roomy, CodecStatus::noPicture},
      {"negative height", true, 64, -48, roomy, CodecStatus::noPicture},
      {"room for the headers only", true, 64, 48, headerSize + 4, CodecStatus::outputFull},
  };
  std::vector<std::uint8_t> out(roomy + 64);
  for (const StatusCase& c : cases) {
    SCOPED_TRACE(c.name);
    Encoder encoder(75);
    int length = 0;
    const bool coded =
        encoder.Encode(c.source ? picture.rows.data() : nullptr, out.data(), c.width, c.height, &length, c.capacity);
    EXPECT_EQ(coded, c.status == CodecStatus::ok);
    EXPECT_EQ(encoder.Status(), c.status);
    EXPECT_FALSE(IsCodecNote(encoder.Status()));
  }
}

}  // namespace

TEST(EncoderStatus, JpegEncoderTellsEachRefusal) { ExpectStatuses<CJpegEncoder>(kJpegHeaderSize); }
TEST(EncoderStatus, JppEncoderTellsEachRefusal) { ExpectStatuses<CJppEncoder>(kJppHeaderSize); }
