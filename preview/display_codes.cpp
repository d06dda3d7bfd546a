#include "preview/display_codes.h"

#include <cstddef>

#include "text/hex_digit.h"

namespace longstays::preview {

namespace {

constexpr char kEndByte = '\x01';
constexpr std::string_view kClearScreen = "@CLS@";

}  // namespace

std::vector<DisplayPiece> ReadDisplayCodes(std::string_view bulletin) {
  std::vector<DisplayPiece> pieces;
  std::size_t text_start = 0;
  const auto close_text = [&](std::size_t end) {
    if (end > text_start) {
      pieces.push_back({PieceKind::kText, bulletin.substr(text_start, end - text_start), 0});
    }
  };
  std::size_t i = 0;
  while (i < bulletin.size()) {
    const std::string_view rest = bulletin.substr(i);
    if (rest[0] == kEndByte) {
      close_text(i);
      pieces.push_back({PieceKind::kEnd, {}, 0});
      return pieces;
    }
    if (rest.size() >= 4 && rest[0] == '@' && rest[1] == 'X' && HexDigitValue(rest[2]) >= 0 &&
        HexDigitValue(rest[3]) >= 0) {
      close_text(i);
      const int attribute = HexDigitValue(rest[2]) * 16 + HexDigitValue(rest[3]);
      pieces.push_back({PieceKind::kAttribute, {}, static_cast<std::uint8_t>(attribute)});
      i += 4;
      text_start = i;
      continue;
    }
    if (rest.starts_with(kClearScreen)) {
      close_text(i);
      pieces.push_back({PieceKind::kClearScreen, {}, 0});
      i += kClearScreen.size();
      text_start = i;
      continue;
    }
    // Not a code: the byte is text, and a code may still start at the next one ("@@X07").
    ++i;
  }
  close_text(i);
  return pieces;
}

}  // namespace longstays::preview
