#include "bulletin/field_format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace longstays {
namespace {

TEST(TwoDigits, PadsOneDigitAndKeepsEveryOtherDigit) {
  struct DigitsCase {
    std::uint32_t number;
    const char* text;
  };
  const DigitsCase cases[] = {
      {0, "00"},          {7, "07"},
      {9, "09"},          {10, "10"},
      {42, "42"},         {99, "99"},
      {100, "100"},       {65535, "65535"},
      {65536, "65536"},  // not cut to 16 bits
      {596523, "596523"}, {4294967295u, "4294967295"},
  };
  for (const DigitsCase& c : cases) EXPECT_EQ(TwoDigits(c.number), c.text) << c.number;
}

TEST(FormatDuration, ShowsHoursMinutesAndSeconds) {
  struct DurationCase {
    std::int32_t seconds;
    const char* text;
  };
  const DurationCase cases[] = {
      {0, "00:00:00"},
      {59, "00:00:59"},
      {60, "00:01:00"},
      {3599, "00:59:59"},
      {3600, "01:00:00"},
      {5400, "01:30:00"},
      {35999, "09:59:59"},
      {36000, "10:00:00"},
      {40000, "11:06:40"},
      {86399, "23:59:59"},
      {360000, "100:00:00"},
      // Hours past 65535 are shown in full.
      {65536 * 3600, "65536:00:00"},
      {std::numeric_limits<std::int32_t>::max(), "596523:14:07"},
      // A negative time shows its sign and then its magnitude.
      {-1, "-00:00:01"},
      {-59, "-00:00:59"},
      {-5400, "-01:30:00"},
      {-360000, "-100:00:00"},
      {std::numeric_limits<std::int32_t>::min(), "-596523:14:08"},
  };
  for (const DurationCase& c : cases) EXPECT_EQ(FormatDuration(c.seconds), c.text) << c.seconds;
}

TEST(PadField, GivesExactlyTheWidth) {
  struct PadCase {
    std::string text;
    std::size_t width;
    std::string padded;
  };
  const PadCase cases[] = {
      {"Smith", 15, "Smith          "},
      {"Abcdefghijklmnopqrst", 15, "Abcdefghijklmno"},
      {"", 3, "   "},
      {"abc", 3, "abc"},
      {"abcd", 3, "abc"},
      {"anything", 0, ""},
      {"", 0, ""},
      {"x", 255, "x" + std::string(254, ' ')},
      {std::string("a\0b", 3), 5, std::string("a\0b  ", 5)},  // bytes, not C strings
  };
  for (const PadCase& c : cases) {
    EXPECT_EQ(PadField(c.text, c.width), c.padded) << '"' << c.text << "\" width " << c.width;
  }
}

TEST(ShowableText, BlanksControlBytesAndKeepsEveryOtherByte) {
  std::string every_byte;
  for (int b = 0; b < 256; ++b) every_byte += static_cast<char>(b);
  const std::string shown = ShowableText(every_byte);
  ASSERT_EQ(shown.size(), 256u);
  for (int b = 0; b < 256; ++b) {
    const bool control = b < 0x20 || b == 0x7F;
    const char expected = control ? ' ' : static_cast<char>(b);
    EXPECT_EQ(shown[static_cast<std::size_t>(b)], expected) << "byte " << b;
  }
}

}  // namespace
}  // namespace longstays
