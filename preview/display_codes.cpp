// The reader of the host's display codes, fed a bulletin piece by piece.

#include "preview/display_codes.h"

#include <cstddef>

#include "text/hex_digit.h"

namespace longstays::preview {

namespace {

constexpr char kEndByte = '\x01';
constexpr std::string_view kClearScreen = "@CLS@";

// Whether `rest`, fewer bytes than a code takes, is how one starts.
bool MayStartCode(std::string_view rest) {
  const bool attribute = rest.size() < 4 && rest[0] == '@' && (rest.size() < 2 || rest[1] == 'X') &&
                         (rest.size() < 3 || HexDigitValue(rest[2]) >= 0);
  return attribute || (rest.size() < kClearScreen.size() && kClearScreen.starts_with(rest));
}

// The pieces of `bytes` handed to `take`, up to and with the end byte; returns the number of bytes
// read. When `more` follows, the bytes at the end that may start a code are left unread.
std::size_t ReadCodes(std::string_view bytes, bool more, const PieceTaker& take) {
  std::size_t text_start = 0;
  const auto close_text = [&](std::size_t end) {
    if (end > text_start) {
      take({PieceKind::kText, bytes.substr(text_start, end - text_start), 0});
    }
  };
  std::size_t i = 0;
  while (i < bytes.size()) {
    const std::string_view rest = bytes.substr(i);
    if (rest[0] == kEndByte) {
      close_text(i);
      take({PieceKind::kEnd, {}, 0});
      return i + 1;
    }
    if (rest.size() >= 4 && rest[0] == '@' && rest[1] == 'X' && HexDigitValue(rest[2]) >= 0 &&
        HexDigitValue(rest[3]) >= 0) {
      close_text(i);
      const int attribute = HexDigitValue(rest[2]) * 16 + HexDigitValue(rest[3]);
      take({PieceKind::kAttribute, {}, static_cast<std::uint8_t>(attribute)});
      i += 4;
      text_start = i;
      continue;
    }
    if (rest.starts_with(kClearScreen)) {
      close_text(i);
      take({PieceKind::kClearScreen, {}, 0});
      i += kClearScreen.size();
      text_start = i;
      continue;
    }
    if (more && MayStartCode(rest)) break;
    // Not a code: the byte is text, and a code may still start at the next one ("@@X07").
    ++i;
  }
  close_text(i);
  return i;
}

}  // namespace

std::vector<DisplayPiece> ReadDisplayCodes(std::string_view bulletin) {
  std::vector<DisplayPiece> pieces;
  ReadCodes(bulletin, false, [&](const DisplayPiece& piece) { pieces.push_back(piece); });
  return pieces;
}

void ReadPart(CodeStream& stream, std::string_view part, const PieceTaker& take) {
  if (stream.ended) return;
  stream.waiting.append(part);
  const std::size_t read = ReadCodes(stream.waiting, true, [&](const DisplayPiece& piece) {
    stream.ended = stream.ended || piece.kind == PieceKind::kEnd;
    take(piece);
  });
  stream.waiting.erase(0, read);
  if (stream.ended) stream.waiting.clear();
}

void ReadLastPart(CodeStream& stream, const PieceTaker& take) {
  if (!stream.ended) ReadCodes(stream.waiting, false, take);
  stream.ended = true;
  stream.waiting.clear();
}

}  // namespace longstays::preview
