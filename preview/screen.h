// A bulletin laid out as the PC's text screen shows it: rows of 80 character cells, each with its
// glyph (a code page 437 byte) and its attribute, one screen for each clear-screen code.
//
// The cursor moves as on the PC: CR LF (or a lone LF) starts the next row, a lone CR returns to
// the row's start, a tab moves to the next multiple of 8 columns. A character written in the
// last column leaves the cursor there, and only the next character wraps to the next row, so a
// line of exactly 80 characters and its CR LF take one row, and an 81st character takes two.
// "@CLS@" starts a new screen cleared in the attribute of that moment. The end byte ends it all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace longstays::preview {

inline constexpr std::size_t kScreenColumns = 80;
inline constexpr std::size_t kScreenRows = 25;

struct Cell {
  unsigned char glyph = ' ';   // the code page 437 byte shown
  std::uint8_t attribute = 0;  // background * 16 + foreground
};

struct Screen {
  /// Row by row, kScreenColumns cells a row, down to the last row the text writes in: line ends
  /// after the last character add no row. Cells the text does not reach are blanks in `fill`.
  std::vector<Cell> cells;
  std::uint8_t fill = 0;  // the attribute the screen was cleared in
};

/// The rows of `screen`.
std::size_t RowCount(const Screen& screen);

/// The screens of `bulletin`, in order. A clear screen before any text starts no screen of its
/// own, and a clear screen at the end adds none; a bulletin that writes nothing is one screen
/// without rows.
std::vector<Screen> LayOutScreens(std::string_view bulletin);

/// The screens one below the other as one tall screen, each starting on a row of its own: every
/// screen but the last fills at least a whole screen's kScreenRows rows, so that the next one
/// starts where a caller sees a new screen start, and the last ends with its last row.
Screen StackScreens(const std::vector<Screen>& screens);

}  // namespace longstays::preview
