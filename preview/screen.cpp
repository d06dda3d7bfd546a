// Laying a bulletin out on the PC's screen: 80 cells a row, colours, line ends, screens.

#include "preview/screen.h"

#include <algorithm>

#include "preview/display_codes.h"

namespace longstays::preview {

namespace {

// Turns display pieces into layout events: a screen starts, a row is done, a screen ends. Text
// goes through Write, which moves the cursor, to Put, which first hands on the rows the cursor has
// left and then stores the character in the one row held. A bulletin needs one Layout for all its
// LayOutPiece calls and a final EndLayout, which hands on the row still held. LayOutScreens
// gathers the events into separate screens, StackLayoutEvent into one tall one.
constexpr std::size_t kTabWidth = 8;

std::array<Cell, kScreenColumns> BlankRow(std::uint8_t fill) {
  std::array<Cell, kScreenColumns> row;
  row.fill(Cell{' ', fill});
  return row;
}

void TakeRow(const LayoutTaker& take, std::span<const Cell> row, std::uint8_t fill) {
  take({LayoutEventKind::kRow, fill, row});
}

void Put(Layout& layout, const LayoutTaker& take, unsigned char glyph) {
  if (!layout.screen_started) {
    take({LayoutEventKind::kScreenStart, layout.fill, {}});
    layout.screen_started = true;
    // Counting starts at the top, not at the cursor: if the first character falls in row 2, rows 0
    // and 1 are handed on as blanks below.
    layout.held_row = 0;
    layout.cells = BlankRow(layout.fill);
  }
  // The cursor has left the row held, and every row it passed over is a blank one.
  if (layout.row > layout.held_row) {
    TakeRow(take, layout.cells, layout.fill);
    layout.cells = BlankRow(layout.fill);
    for (std::size_t row = layout.held_row + 1; row < layout.row; ++row) {
      TakeRow(take, layout.cells, layout.fill);
    }
    layout.held_row = layout.row;
  }
  layout.cells[layout.column] = Cell{glyph, layout.attribute};
}

void Write(Layout& layout, const LayoutTaker& take, unsigned char byte) {
  switch (byte) {
    case '\r':
      layout.column = 0;
      layout.wrap_pending = false;
      return;
    case '\n':
      ++layout.row;
      layout.column = 0;
      layout.wrap_pending = false;
      return;
    case '\t':
      if (!layout.wrap_pending) {
        // A tab only moves the cursor; the cells it skips keep what they hold. From column 75 the
        // next stop would be 80, outside the row, so the cursor stops at 79 with no wrap pending.
        layout.column = std::min((layout.column / kTabWidth + 1) * kTabWidth, kScreenColumns - 1);
      }
      return;
    default:
      break;
  }
  if (layout.wrap_pending) {
    ++layout.row;
    layout.column = 0;
    layout.wrap_pending = false;
  }
  Put(layout, take, byte);
  if (layout.column + 1 < kScreenColumns) {
    ++layout.column;
  } else {
    // The column stays at 79, a valid index, until the next character moves it.
    layout.wrap_pending = true;
  }
}

// Needs a started screen. Only the held row goes out, so rows the cursor reached without writing
// are dropped; the caller resets cursor and fill.
void EndScreen(Layout& layout, const LayoutTaker& take) {
  TakeRow(take, layout.cells, layout.fill);
  take({LayoutEventKind::kScreenEnd, layout.fill, {}});
  layout.screen_started = false;
  layout.any_screen = true;
}

void AddRow(Stack& stack, std::span<const Cell> row) {
  ++stack.rows;
  if (stack.rows <= stack.kept_rows) {
    stack.stacked.cells.insert(stack.stacked.cells.end(), row.begin(), row.end());
  }
}

}  // namespace

std::size_t RowCount(const Screen& screen) { return screen.cells.size() / kScreenColumns; }

void LayOutPiece(Layout& layout, const DisplayPiece& piece, const LayoutTaker& take) {
  switch (piece.kind) {
    case PieceKind::kText:
      for (const char c : piece.text) Write(layout, take, static_cast<unsigned char>(c));
      break;
    case PieceKind::kAttribute:
      layout.attribute = piece.attribute;
      break;
    case PieceKind::kClearScreen:
      // A screen without a character is no screen of its own: the clear screen only recolours it.
      if (layout.screen_started) EndScreen(layout, take);
      // Changed only after EndScreen, whose events carry the old screen's fill.
      layout.fill = layout.attribute;
      layout.row = 0;
      layout.column = 0;
      layout.wrap_pending = false;
      break;
    case PieceKind::kEnd:
      break;
  }
}

void EndLayout(Layout& layout, const LayoutTaker& take) {
  if (layout.screen_started) {
    EndScreen(layout, take);
  } else if (!layout.any_screen) {
    // A bulletin that ends on a clear screen does not come here, since any_screen is set by then.
    take({LayoutEventKind::kScreenStart, layout.fill, {}});
    take({LayoutEventKind::kScreenEnd, layout.fill, {}});
    layout.any_screen = true;
  }
}

std::vector<Screen> LayOutScreens(std::string_view bulletin) {
  std::vector<Screen> screens;
  const LayoutTaker take = [&](const LayoutEvent& event) {
    if (event.kind == LayoutEventKind::kScreenStart) screens.push_back(Screen{{}, event.fill});
    if (event.kind == LayoutEventKind::kRow) {
      // Copied, because the event's row views cells that the layout overwrites. Put sends the
      // screen start before any row, so back() exists.
      screens.back().cells.insert(screens.back().cells.end(), event.row.begin(), event.row.end());
    }
  };
  Layout layout;
  for (const DisplayPiece& piece : ReadDisplayCodes(bulletin)) LayOutPiece(layout, piece, take);
  EndLayout(layout, take);
  return screens;
}

void StackLayoutEvent(Stack& stack, const LayoutEvent& event) {
  switch (event.kind) {
    case LayoutEventKind::kScreenStart:
      // The screen before is not the last: it fills a whole screen, so that this one starts
      // where a caller sees a new screen start.
      if (stack.started) {
        const std::array<Cell, kScreenColumns> blank = BlankRow(stack.screen_fill);
        // Padding waits for the next start, when the old screen is known not to be the last. After
        // 3 rows it adds 22 blanks in the old fill; after 30 it adds none.
        for (; stack.screen_rows < kScreenRows; ++stack.screen_rows) AddRow(stack, blank);
      } else {
        stack.stacked.fill = event.fill;
        stack.started = true;
      }
      stack.screen_rows = 0;
      stack.screen_fill = event.fill;
      break;
    case LayoutEventKind::kRow:
      AddRow(stack, event.row);
      ++stack.screen_rows;
      break;
    case LayoutEventKind::kScreenEnd:
      break;
  }
}

Screen StackScreens(const std::vector<Screen>& screens) {
  Stack stack;
  for (const Screen& screen : screens) {
    StackLayoutEvent(stack, {LayoutEventKind::kScreenStart, screen.fill, {}});
    for (std::size_t row = 0; row < RowCount(screen); ++row) {
      StackLayoutEvent(stack,
                       {LayoutEventKind::kRow, screen.fill,
                        std::span(screen.cells).subspan(row * kScreenColumns, kScreenColumns)});
    }
    StackLayoutEvent(stack, {LayoutEventKind::kScreenEnd, screen.fill, {}});
  }
  // A member of a local is not moved implicitly; without this the cells would be copied.
  return std::move(stack.stacked);
}

}  // namespace longstays::preview
