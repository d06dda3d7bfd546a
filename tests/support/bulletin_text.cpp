// What the tests read out of a bulletin: its visible text, by the viewer's rule for display codes.

#include "tests/support/bulletin_text.h"

#include "preview/display_codes.h"

namespace longstays::test {

std::string Visible(std::string_view text) {
  std::string shown;
  for (const preview::DisplayPiece& piece : preview::ReadDisplayCodes(text)) {
    if (piece.kind == preview::PieceKind::kText) shown += piece.text;
  }
  return shown;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(text.substr(start, end - start));
  }
  lines.push_back(text.substr(start));
  return lines;
}

}  // namespace longstays::test
