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

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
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

/// Takes each piece as it is read; a text piece views the bytes being read only until it returns.
using PieceTaker = std::function<void(const DisplayPiece&)>;

/// A bulletin read part by part, as it arrives, so that none of it need be held whole. The few
/// bytes at a part's end that may start a code the next part completes wait here for it.
struct CodeStream {
  std::string waiting;
  bool ended = false;  // the end byte was read: nothing after it is shown
};

/// The pieces of `part`, the bytes that follow those read before, handed to `take` in order. Text
/// may come as several pieces where ReadDisplayCodes would give one.
void ReadPart(CodeStream& stream, std::string_view part, const PieceTaker& take);

/// The end of the bulletin: the bytes still waiting handed to `take` as what they are.
void ReadLastPart(CodeStream& stream, const PieceTaker& take);

}  // namespace longstays::preview
