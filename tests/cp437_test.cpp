// Tests of code page 437 to UTF-8, as the viewer and longstays-calls show the host's bytes.

#include "text/cp437.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>

namespace longstays::test {
namespace {

TEST(Cp437, TranslatesBytesToTheirCharacters) {
  struct Case {
    unsigned char byte;
    std::string_view utf8;
    const char* what;
  };
  const Case kCases[] = {
      {0xB3, "\xE2\x94\x82", "vertical line U+2502"},
      {0xC4, "\xE2\x94\x80", "horizontal line U+2500"},
      {0xDA, "\xE2\x94\x8C", "down-and-right corner U+250C"},
      {0x82, "\xC3\xA9", "e acute U+00E9"},
      {0xDB, "\xE2\x96\x88", "full block U+2588"},
      {0xE1, "\xC3\x9F", "sharp s U+00DF"},
      {0x41, "A", "ASCII as it is"},
      {0x7E, "~", "last ASCII character"},
      {0x7F, "\xE2\x8C\x82", "house U+2302"},
      {0x09, "\t", "tab stays a control"},
      {0x0A, "\n", "line feed stays a control"},
      {0x0D, "\r", "carriage return stays a control"},
      {0x1B, "\xE2\x86\x90", "escape drawn as its glyph, left arrow U+2190"},
      {0x03, "\xE2\x99\xA5", "heart U+2665"},
      {0x00, " ", "zero shows blank"},
      {0xFF, "\xC2\xA0", "no-break space U+00A0"},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(Cp437ToUtf8(c.byte), c.utf8) << c.what;
  }
  EXPECT_EQ(TranslateCp437("\xDA\xC4\xBF caf\x82"),
            "\xE2\x94\x8C\xE2\x94\x80\xE2\x94\x90 caf\xC3\xA9");
}

// A slip in the table shows as a duplicate, an empty entry or a control byte that gets through.
TEST(Cp437, EveryByteHasItsOwnPrintableCharacter) {
  std::set<std::string_view> seen;
  for (int byte = 0; byte < 256; ++byte) {
    const std::string_view utf8 = Cp437ToUtf8(static_cast<unsigned char>(byte));
    ASSERT_FALSE(utf8.empty()) << byte;
    if (byte == 0x09 || byte == 0x0A || byte == 0x0D) continue;
    EXPECT_GE(static_cast<unsigned char>(utf8[0]), 0x20) << "control byte passes: " << byte;
    EXPECT_NE(utf8[0], '\x7F') << byte;
    if (byte >= 0x20 && byte < 0x7F) {
      EXPECT_EQ(utf8, std::string(1, static_cast<char>(byte)));
    }
    if (byte != 0x00 && byte != 0x20) {
      EXPECT_TRUE(seen.insert(utf8).second) << "two bytes share a character: " << byte;
    }
  }
}

// Text that must stay on its line shows tab, line feed and carriage return as glyphs too, and
// every other byte as the screen does.
TEST(Cp437, GlyphsLeaveNoControlByteAtAll) {
  EXPECT_EQ(Cp437Glyph(0x09), "\xE2\x97\x8B");
  EXPECT_EQ(Cp437Glyph(0x0A), "\xE2\x97\x99");
  EXPECT_EQ(Cp437Glyph(0x0D), "\xE2\x99\xAA");
  std::set<std::string_view> seen;
  for (int byte = 0; byte < 256; ++byte) {
    const auto b = static_cast<unsigned char>(byte);
    const std::string_view glyph = Cp437Glyph(b);
    EXPECT_GE(static_cast<unsigned char>(glyph[0]), 0x20) << byte;
    if (byte != 0x09 && byte != 0x0A && byte != 0x0D) {
      EXPECT_EQ(glyph, Cp437ToUtf8(b)) << byte;
    }
    if (byte != 0x00 && byte != 0x20) {
      EXPECT_TRUE(seen.insert(glyph).second) << byte;
    }
  }
  EXPECT_EQ(TranslateCp437Glyphs("a\r\nb"),
            "a\xE2\x99\xAA\xE2\x97\x99"
            "b");
}

}  // namespace
}  // namespace longstays::test
