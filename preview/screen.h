// A bulletin laid out as the PC's text screen shows it: rows of 80 character cells, each with its
// glyph (a code page 437 byte) and its attribute, one screen for each clear-screen code.
//
// The cursor moves as on the PC: CR LF (or a lone LF) starts the next row, a lone CR returns to
// the row's start, a tab moves to the next multiple of 8 columns. A character written in the
// last column leaves the cursor there, and only the next character wraps to the next row, so a
// line of exactly 80 characters and its CR LF take one row, and an 81st character takes two.
// "@CLS@" starts a new screen cleared in the attribute of that moment. The end byte ends it all.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <span>
#include <string_view>
#include <vector>

#include "preview/display_codes.h"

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

// ---- Laid out as the bulletin arrives --------------------------------------------------------
// A row above the cursor never changes again, so each row is handed on as soon as the text has
// moved below it, and no more than one row of the bulletin is ever held.

enum class LayoutEventKind {
  kScreenStart,  // a screen's first character is written (or, for a bulletin that writes
                 // nothing, at its end: one screen without rows)
  kRow,          // a row of the screen is done: kScreenColumns cells
  kScreenEnd,    // the screen is done
};

struct LayoutEvent {
  LayoutEventKind kind = LayoutEventKind::kRow;
  std::uint8_t fill = 0;      // the attribute the screen was cleared in
  std::span<const Cell> row;  // kRow: the row's cells, valid until the taker returns
};

using LayoutTaker = std::function<void(const LayoutEvent&)>;

struct Layout {
  std::size_t row = 0;  // the cursor's, counted from the screen's top
  std::size_t column = 0;
  bool wrap_pending = false;  // a character was written in the last column
  std::uint8_t attribute = kStartAttribute;
  std::uint8_t fill = kStartAttribute;
  bool screen_started = false;  // the screen has a character
  bool any_screen = false;      // a screen has been handed on
  std::size_t held_row = 0;     // the row `cells` holds, once the screen has started
  std::array<Cell, kScreenColumns> cells{};
};

/// `piece`, the next of the bulletin's (see ReadDisplayCodes), laid out; each row done, and each
/// screen started or ended, handed to `take`.
void LayOutPiece(Layout& layout, const DisplayPiece& piece, const LayoutTaker& take);

/// The end of the bulletin: the last row and screen handed to `take`.
void EndLayout(Layout& layout, const LayoutTaker& take);

/// Screens stacked one below the other as they are laid out, as StackScreens stacks them. The
/// rows past `kept_rows` are counted, not kept, so that a picture too tall to draw is known to be
/// without the memory it would take.
struct Stack {
  Screen stacked;
  std::size_t rows = 0;  // every row of the stack, kept or not
  std::size_t kept_rows = std::numeric_limits<std::size_t>::max();
  bool started = false;
  std::size_t screen_rows = 0;  // of the screen being stacked
  std::uint8_t screen_fill = 0;
};

/// `event` of the layout added to `stack`.
void StackLayoutEvent(Stack& stack, const LayoutEvent& event);

/// The screens one below the other as one tall screen, each starting on a row of its own: every
/// screen but the last fills at least a whole screen's kScreenRows rows, so that the next one
/// starts where a caller sees a new screen start, and the last ends with its last row.
Screen StackScreens(const std::vector<Screen>& screens);

}  // namespace longstays::preview
