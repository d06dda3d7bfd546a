// Tests of the PC screen's layout that the viewer draws on: the text placed, clears and stacked
// screens.

#include "preview/screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "preview/display_codes.h"

namespace longstays::preview {
namespace {

// Each screen's rows as their glyphs, the blanks at a row's end left out.
std::vector<std::vector<std::string>> ScreenRows(const std::vector<Screen>& screens) {
  std::vector<std::vector<std::string>> all;
  for (const Screen& screen : screens) {
    // The indexing below relies on the cells forming whole rows, stored one after another.
    EXPECT_EQ(screen.cells.size() % kScreenColumns, 0u);
    std::vector<std::string> rows;
    for (std::size_t row = 0; row < RowCount(screen); ++row) {
      std::string text;
      for (std::size_t column = 0; column < kScreenColumns; ++column) {
        // Glyphs are compared as the PC's own character bytes, not as UTF-8, so each cell gives
        // exactly one char.
        text += static_cast<char>(screen.cells[row * kScreenColumns + column].glyph);
      }
      // In a blank row find_last_not_of returns npos, and adding 1 wraps it to 0, which leaves an
      // empty string.
      rows.push_back(text.substr(0, text.find_last_not_of(' ') + 1));
    }
    all.push_back(rows);
  }
  return all;
}

TEST(ScreenLayout, PlacesTheTextAsThePcScreenDoes) {
  const std::string w80(80, 'w');
  struct Case {
    std::string bulletin;
    std::vector<std::vector<std::string>> screens;
    const char* what;
  };
  // The wrap waits for the next character: after 80 w's a line end moves down one row, with no
  // empty row between, while an 81st w opens a row of its own. Tabs go from column 0 to 8 and from
  // 8 to 16. From column 78 the next stop would be 80, so the tab halts at 79, the second tab
  // stays there, and x takes the last cell.
  const Case kCases[] = {
      {"", {{}}, "nothing written: one screen without rows"},
      {"ab", {{"ab"}}, "one row"},
      {"ab\r\n", {{"ab"}}, "a line end after the last text adds no row"},
      {"ab\r\n\x01", {{"ab"}}, "nor does the end byte"},
      {"ab\r\n\r\ncd\r\n", {{"ab", "", "cd"}}, "an empty line between is a row"},
      {"ab\ncd", {{"ab", "cd"}}, "a lone LF ends a line too"},
      {"abc\rX", {{"Xbc"}}, "a lone CR goes back to the row's start"},
      {"\tx", {{"        x"}}, "a tab goes to the next multiple of 8"},
      {"abcdefgh\tx", {{"abcdefgh        x"}}, "from a multiple of 8 to the next"},
      {std::string(78, '-') + "\t\tx",
       {{std::string(78, '-') + " x"}},
       "a tab stops at the last column"},
      {w80 + "\r\nx", {{w80, "x"}}, "80 characters and a line end take one row"},
      {w80 + "w\r\nx", {{w80, "w", "x"}}, "the 81st character wraps"},
      {"\x03\x1b\xb3", {{"\x03\x1b\xb3"}}, "other control bytes are glyphs"},
      {"a\x01"
       "b@CLS@c",
       {{"a"}},
       "nothing after the end byte"},
      {"one@CLS@two\r\n", {{"one"}, {"two"}}, "a clear screen starts a new screen"},
      {"@X07@CLS@one", {{"one"}}, "a clear screen at the start is no screen of its own"},
      {"one@CLS@@CLS@two@CLS@", {{"one"}, {"two"}}, "empty screens are left out"},
      {"one\r\n@CLS@two", {{"one"}, {"two"}}, "the new screen starts at its top left"},
      {"@X1G@CLS", {{"@X1G@CLS"}}, "codes the host does not know are text"},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(ScreenRows(LayOutScreens(c.bulletin)), c.screens) << c.what;
  }
}

// A clear screen takes the attribute in force as its fill: 1F for the first screen, 07 for the
// second. Later codes colour only the characters written, so the blank after b keeps 1F although
// 4E is current by then.
TEST(ScreenLayout, CellsKeepTheirAttributeAndBlanksTheScreens) {
  const std::vector<Screen> screens = LayOutScreens("@X1F@CLS@a@X4Eb\r\n\r\nc@X07@CLS@d");
  ASSERT_EQ(screens.size(), 2u);
  const Screen& blue = screens[0];
  EXPECT_EQ(blue.fill, 0x1F);
  // The rows are "ab", an empty one and "c".
  ASSERT_EQ(RowCount(blue), 3u);
  const auto cell = [&](std::size_t row, std::size_t column) {
    const Cell& at = blue.cells[row * kScreenColumns + column];
    return std::pair<char, int>(static_cast<char>(at.glyph), at.attribute);
  };
  EXPECT_EQ(cell(0, 0), std::pair('a', 0x1F));
  EXPECT_EQ(cell(0, 1), std::pair('b', 0x4E));
  EXPECT_EQ(cell(0, 2), std::pair(' ', 0x1F)) << "a blank in the clear screen's colours";
  EXPECT_EQ(cell(1, 0), std::pair(' ', 0x1F));
  EXPECT_EQ(cell(2, 0), std::pair('c', 0x4E));
  EXPECT_EQ(screens[1].fill, 0x07);
  // Before any clear screen the screen is the host's start colours.
  EXPECT_EQ(LayOutScreens("x")[0].fill, kStartAttribute);
}

// A screen shorter than 25 rows is padded to 25 when another follows, and a longer one keeps its
// length. The two rows of the first screen therefore put the second at row 25, and its 30 rows put
// the third at row 55.
TEST(ScreenLayout, StackedScreensStartWhereANewScreenWould) {
  const std::string thirty_rows = [] {
    std::string rows;
    for (int i = 0; i < 30; ++i) rows += "row\r\n";
    return rows;
  }();
  const Screen stacked =
      StackScreens(LayOutScreens("@X1F@CLS@a\r\nb@X07@CLS@" + thirty_rows + "@CLS@last\r\n"));
  // The last screen is not padded, so it adds just its one row.
  EXPECT_EQ(ScreenRows({stacked})[0].size(), 25u + 30u + 1u);
  // Row 2 is the first padding row, below a and b, and row 24 is the last.
  EXPECT_EQ(stacked.cells[2 * kScreenColumns].attribute, 0x1F) << "filled in its own colours";
  EXPECT_EQ(stacked.cells[24 * kScreenColumns + 79].attribute, 0x1F);
  EXPECT_EQ(stacked.cells[25 * kScreenColumns].glyph, 'r') << "the second screen, from its top";
  EXPECT_EQ(stacked.cells[55 * kScreenColumns].glyph, 'l') << "a screen of 30 rows keeps them";
  // A screen on its own is also the last one, so it gets no padding, and an empty bulletin gives
  // no rows at all.
  EXPECT_EQ(RowCount(StackScreens(LayOutScreens("one"))), 1u);
  EXPECT_EQ(RowCount(StackScreens(LayOutScreens(""))), 0u);
}

// A picture's stack is made as the bulletin is laid out, and keeps no more rows than a picture
// may have while it counts them all, so that a bulletin too long is told without its memory.
TEST(ScreenLayout, AStackKeepsItsRowsAndCountsThoseBeyond) {
  // The three screens have 2, 1 and 3 rows. The first two are padded to 25 each, so the whole
  // stack has 25 + 25 + 3 = 53 rows.
  const std::string bulletin = "@X1F@CLS@a\r\nb@X07@CLS@c@CLS@d\r\ne\r\nf";
  const Screen whole = StackScreens(LayOutScreens(bulletin));
  // A limit of 100 keeps all 53 rows. A limit of 26 cuts inside the second screen, just after its
  // row with c.
  for (const std::size_t kept : {std::size_t{100}, std::size_t{26}}) {
    Stack stack;
    // The limit is set before the first event arrives, since rows are kept or dropped as the
    // layout proceeds.
    stack.kept_rows = kept;
    Layout layout;
    const LayoutTaker add = [&](const LayoutEvent& event) { StackLayoutEvent(stack, event); };
    // Each piece of the bulletin passes through the layout, which hands its events to the stack.
    // EndLayout comes after the last piece and before the stack is examined.
    for (const DisplayPiece& piece : ReadDisplayCodes(bulletin)) LayOutPiece(layout, piece, add);
    EndLayout(layout, add);
    // The count covers the dropped rows too, so it is 53 under both limits, while the rows held
    // are 53 and 26.
    EXPECT_EQ(stack.rows, RowCount(whole)) << kept;
    EXPECT_EQ(RowCount(stack.stacked), std::min(kept, RowCount(whole))) << kept;
    EXPECT_EQ(stack.stacked.fill, whole.fill);
    // The loop runs over the kept cells only, so a stack that was cut is compared with the
    // beginning of the whole one.
    for (std::size_t i = 0; i < stack.stacked.cells.size(); ++i) {
      EXPECT_EQ(stack.stacked.cells[i].glyph, whole.cells[i].glyph) << kept << ", cell " << i;
      EXPECT_EQ(stack.stacked.cells[i].attribute, whole.cells[i].attribute)
          << kept << ", cell " << i;
    }
  }
}

}  // namespace
}  // namespace longstays::preview
