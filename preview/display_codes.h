// Reading the host's display codes out of a bulletin: the text to show, the colour changes, the
// clear-screen code and the end byte, in the order the host meets them.
//
// The codes, as the host interprets them while showing a bulletin:
//   "@X" and two hexadecimal digits  select the PC text attribute: the first digit is the
//                                    background colour, the second the foreground, each 0-F
//                                    in the PC's 16-colour palette ("@X1F": white on blue).
//   "@CLS@"                          clears the screen.
//   byte 0x01                        ends the display; nothing after it is shown.
// "X" and "CLS" are upper case, the digits either case. Anything else, a lone "@" or a code the
// host does not know among them, is text and shows as it stands.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace longstays::preview {

enum class PieceKind { kText, kAttribute, kClearScreen, kEnd };

struct DisplayPiece {
  PieceKind kind = PieceKind::kText;
  std::string_view text;       // kText: the bytes to show, still in code page 437
  std::uint8_t attribute = 0;  // kAttribute: background * 16 + foreground
};

/// The colours the host's screen starts with: light grey on black.
inline constexpr std::uint8_t kStartAttribute = 0x07;

/// `bulletin` split into pieces; the text pieces view `bulletin`, so it must outlive them. Text
/// between two codes is one piece; the last piece is kEnd when the end byte is there.
std::vector<DisplayPiece> ReadDisplayCodes(std::string_view bulletin);

}  // namespace longstays::preview
