#include "preview/screen.h"

#include <algorithm>

#include "preview/display_codes.h"

namespace longstays::preview {

namespace {

constexpr std::size_t kTabWidth = 8;

struct Cursor {
  std::size_t row = 0;
  std::size_t column = 0;
  bool wrap_pending = false;  // a character was written in the last column
};

void Put(Screen& screen, const Cursor& cursor, unsigned char glyph, std::uint8_t attribute) {
  const std::size_t needed = (cursor.row + 1) * kScreenColumns;
  if (screen.cells.size() < needed) screen.cells.resize(needed, Cell{' ', screen.fill});
  screen.cells[cursor.row * kScreenColumns + cursor.column] = Cell{glyph, attribute};
}

void Write(Screen& screen, Cursor& cursor, unsigned char byte, std::uint8_t attribute) {
  switch (byte) {
    case '\r':
      cursor.column = 0;
      cursor.wrap_pending = false;
      return;
    case '\n':
      ++cursor.row;
      cursor.column = 0;
      cursor.wrap_pending = false;
      return;
    case '\t':
      if (!cursor.wrap_pending) {
        cursor.column = std::min((cursor.column / kTabWidth + 1) * kTabWidth, kScreenColumns - 1);
      }
      return;
    default:
      break;
  }
  if (cursor.wrap_pending) {
    ++cursor.row;
    cursor.column = 0;
    cursor.wrap_pending = false;
  }
  Put(screen, cursor, byte, attribute);
  if (cursor.column + 1 < kScreenColumns) {
    ++cursor.column;
  } else {
    cursor.wrap_pending = true;
  }
}

}  // namespace

std::size_t RowCount(const Screen& screen) { return screen.cells.size() / kScreenColumns; }

std::vector<Screen> LayOutScreens(std::string_view bulletin) {
  std::vector<Screen> screens(1, Screen{{}, kStartAttribute});
  Cursor cursor;
  std::uint8_t attribute = kStartAttribute;
  for (const DisplayPiece& piece : ReadDisplayCodes(bulletin)) {
    switch (piece.kind) {
      case PieceKind::kText:
        for (const char c : piece.text) {
          Write(screens.back(), cursor, static_cast<unsigned char>(c), attribute);
        }
        break;
      case PieceKind::kAttribute:
        attribute = piece.attribute;
        break;
      case PieceKind::kClearScreen:
        if (screens.back().cells.empty()) {
          screens.back().fill = attribute;
        } else {
          screens.push_back(Screen{{}, attribute});
        }
        cursor = Cursor{};
        break;
      case PieceKind::kEnd:
        break;
    }
  }
  if (screens.size() > 1 && screens.back().cells.empty()) screens.pop_back();
  return screens;
}

Screen StackScreens(const std::vector<Screen>& screens) {
  Screen stacked;
  if (!screens.empty()) stacked.fill = screens.front().fill;
  for (std::size_t i = 0; i < screens.size(); ++i) {
    const Screen& screen = screens[i];
    stacked.cells.insert(stacked.cells.end(), screen.cells.begin(), screen.cells.end());
    if (i + 1 < screens.size() && RowCount(screen) < kScreenRows) {
      stacked.cells.resize(stacked.cells.size() + (kScreenRows - RowCount(screen)) * kScreenColumns,
                           Cell{' ', screen.fill});
    }
  }
  return stacked;
}

}  // namespace longstays::preview
