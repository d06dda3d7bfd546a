// Tests of the tables' cells: two-digit ranks, the time online, padding and text a caller cannot
// abuse.

#include "text/field_format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace longstays::test {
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

  // The hours' least width is the caller's (longstays-calls' listing asks for one digit); it only
  // ever adds zeros, never cuts a longer hour.
  struct WidthCase {
    std::int32_t seconds;
    std::size_t hour_digits;
    const char* text;
  };
  const WidthCase width_cases[] = {
      {0, 1, "0:00:00"},
      {35999, 1, "9:59:59"},
      {36000, 1, "10:00:00"},
      {-3600, 1, "-1:00:00"},
      {std::numeric_limits<std::int32_t>::min(), 1, "-596523:14:08"},
      {0, 0, "0:00:00"},
      {5400, 2, "01:30:00"},
      {5400, 3, "001:30:00"},
      {-5400, 3, "-001:30:00"},
      {360000, 3, "100:00:00"},
  };
  for (const WidthCase& c : width_cases) {
    EXPECT_EQ(FormatDuration(c.seconds, c.hour_digits), c.text)
        << c.seconds << " with " << c.hour_digits << " hour digits";
  }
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

// A record's text may hold any byte. Control bytes would break the table's lines or command the
// caller's terminal, so they show as blanks; every other byte is the host's character and stays.
TEST(ShowableText, BlanksControlBytesAndAtSignsAndKeepsEveryOtherByte) {
  struct ByteCase {
    unsigned char byte;
    char shown;
    const char* what;
  };
  const ByteCase cases[] = {
      {0x00, ' ', "zero"},
      {0x01, ' ', "the bulletin's end byte"},
      {0x07, ' ', "bell"},
      {0x09, ' ', "tab"},
      {0x0A, ' ', "line feed"},
      {0x0D, ' ', "carriage return"},
      {0x1A, ' ', "end of file"},
      {0x1B, ' ', "escape"},
      {0x1F, ' ', "last control byte"},
      {0x20, ' ', "blank"},
      {0x21, '!', "first printable"},
      {0x40, ' ', "at sign, which starts the host's display codes"},
      {0x41, 'A', "letter"},
      {0x7E, '~', "last printable"},
      {0x7F, ' ', "delete"},
      {0x80, '\x80', "C with cedilla"},
      {0x9B, '\x9B', "cent sign"},
      {0xC9, '\xC9', "line drawing"},
      {0xFF, '\xFF', "no-break space"},
  };
  for (const ByteCase& c : cases) {
    const std::string text = "a" + std::string(1, static_cast<char>(c.byte)) + "b";
    EXPECT_EQ(ShowableText(text), "a" + std::string(1, c.shown) + "b") << c.what;
  }
  EXPECT_EQ(ShowableText(std::string("Ni\x1b[2Jg\0t\r\n", 11)), "Ni [2Jg t  ");
}

// A caller's name or town must not reach the host as a display code of its own: every "@" goes,
// the text keeps its length and its other characters.
TEST(ShowableText, CallersCannotSendDisplayCodes) {
  struct CodeCase {
    std::string text;
    std::string shown;
  };
  const CodeCase cases[] = {
      {"@CLS@", " CLS "},           {"@X0F", " X0F"},
      {"@CLS@@X0F", " CLS  X0F"},   {"Dr. @X07Baud", "Dr.  X07Baud"},
      {"me@example", "me example"}, {"@", " "},
  };
  for (const CodeCase& c : cases) {
    EXPECT_EQ(ShowableText(c.text), c.shown) << c.text;
  }
}

}  // namespace
}  // namespace longstays::test
