// Numbers in both byte orders, with bytes whose top bit is set (a sign extension would show).
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "platform/ByteOrder.h"

TEST(ByteOrder, ReadsAndWritesBothOrders) {
  const std::array<std::uint8_t, 4> bytes = {0x12, 0xF4, 0x86, 0xFF};
  EXPECT_EQ(ReadLe16(bytes.data()), 0xF412u);
  EXPECT_EQ(ReadLe32(bytes.data()), 0xFF86F412u);
  EXPECT_EQ(ReadBe16(bytes.data()), 0x12F4u);
  EXPECT_EQ(ReadBe32(bytes.data()), 0x12F486FFu);

  std::array<std::uint8_t, 4> out{};
  WriteLe32(out.data(), 0xFF86F412u);
  EXPECT_EQ(out, bytes);
  WriteBe32(out.data(), 0x12F486FFu);
  EXPECT_EQ(out, bytes);
  out = {};
  WriteLe16(out.data(), 0x1F412u);  // only the low 16 bits are written
  EXPECT_EQ(out, (std::array<std::uint8_t, 4>{0x12, 0xF4, 0, 0}));
  WriteBe16(out.data() + 2, 0x86FFu);
  EXPECT_EQ(out, (std::array<std::uint8_t, 4>{0x12, 0xF4, 0x86, 0xFF}));
}
