// Tests of the display-code reader: a bulletin split into text and codes, in parts.

#include "preview/display_codes.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace longstays::preview {
namespace {

// The pieces in a short written form: T(text) for text, A1F for an attribute, C for a clear
// screen, E for the end.
std::string Describe(const std::vector<DisplayPiece>& pieces) {
  std::string out;
  for (const DisplayPiece& piece : pieces) {
    if (!out.empty()) out += ' ';
    switch (piece.kind) {
      case PieceKind::kText:
        out += "T(" + std::string(piece.text) + ")";
        break;
      case PieceKind::kAttribute: {
        constexpr std::string_view kHex = "0123456789ABCDEF";
        out += 'A';
        out += kHex[piece.attribute >> 4];
        out += kHex[piece.attribute & 15];
        break;
      }
      case PieceKind::kClearScreen:
        out += 'C';
        break;
      case PieceKind::kEnd:
        out += 'E';
        break;
    }
  }
  return out;
}

TEST(DisplayCodes, SplitsABulletinIntoPieces) {
  struct Case {
    std::string_view bulletin;
    std::string_view pieces;
  };
  const Case kCases[] = {
      {"", ""},
      {"plain text", "T(plain text)"},
      {"@X1Fhi", "A1F T(hi)"},
      {"@X1f@Xa0", "A1F AA0"},
      {"@CLS@", "C"},
      {"@X07@CLS@Hi\r\n\x01", "A07 C T(Hi\r\n) E"},
      {"ab\x01"
       "cd@X01",
       "T(ab) E"},
      {"\x01", "E"},
      {"a@X01b@X03c", "T(a) A01 T(b) A03 T(c)"},
      // Not codes: shown as they stand, and a code may start right after.
      {"@X1G", "T(@X1G)"},
      {"@XG1x", "T(@XG1x)"},
      {"@X0", "T(@X0)"},
      {"@x07", "T(@x07)"},
      {"@cls@", "T(@cls@)"},
      {"@CLS", "T(@CLS)"},
      {"@CLS!", "T(@CLS!)"},
      {"@PAUSE@", "T(@PAUSE@)"},
      {"user@host", "T(user@host)"},
      {"@", "T(@)"},
      {"@@X07a", "T(@) A07 T(a)"},
      {"@X@X07", "T(@X) A07"},
      {"@CL@CLS@", "T(@CL) C"},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(Describe(ReadDisplayCodes(c.bulletin)), c.pieces) << "bulletin: " << c.bulletin;
  }
}

TEST(DisplayCodes, ReadsEveryAttribute) {
  constexpr std::string_view kHex = "0123456789ABCDEF";
  for (std::size_t attribute = 0; attribute < 256; ++attribute) {
    const std::string code = std::string("@X") + kHex[attribute >> 4] + kHex[attribute & 15];
    const std::vector<DisplayPiece> pieces = ReadDisplayCodes(code);
    ASSERT_EQ(pieces.size(), 1u) << code;
    EXPECT_EQ(pieces[0].kind, PieceKind::kAttribute) << code;
    EXPECT_EQ(pieces[0].attribute, attribute) << code;
  }
}

}  // namespace
}  // namespace longstays::preview
