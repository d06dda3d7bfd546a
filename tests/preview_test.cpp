/*
 * Checks the bulletin preview from its smallest step up: bytes into UTF-8, a bulletin into pieces,
 * pieces into screens of 80-column cells, then the finished ANSI, text and HTML output and the
 * viewer's command line. Many tests are tables of cases run through one loop, with a message that
 * tells which row failed. Helpers turn results into short strings or rows that print readably on a
 * failure; those for HTML first undo the markup, so that tests can compare what a browser shows.
 * The last test runs the built viewer as a process and checks its status and both outputs.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "preview/command_line.h"
#include "preview/cp437.h"
#include "preview/display_codes.h"
#include "preview/picture.h"
#include "preview/render.h"
#include "preview/screen.h"
#include "tests/e2e_support.h"

namespace longstays::preview {
namespace {

// ---- Code page 437 ------------------------------------------------------------------------------

TEST(Cp437, TranslatesBytesToTheirCharacters) {
  struct Case {
    unsigned char byte;
    std::string_view utf8;
    const char* what;
  };
  // The expected text is spelled as UTF-8 bytes, so the test does not depend on the encoding of
  // this source. The rows take both halves of the table, the edges of the ASCII range, and the
  // control bytes, of which some pass and others become glyphs.
  const Case kCases[] = {
      {0xB3, "\xE2\x94\x82", "vertical line U+2502"},
      {0xC4, "\xE2\x94\x80", "horizontal line U+2500"},
      {0xDA, "\xE2\x94\x8C", "down-and-right corner U+250C"},
      {0x82, "\xC3\xA9", "e acute U+00E9"},
      {0xDB, "\xE2\x96\x88", "full block U+2588"},
      {0xE1, "\xC3\x9F", "sharp s U+00DF"},
      {0x41, "A", "ASCII as it is"},
      {0x7E, "~", "last ASCII character"},
      {0x7F, "\xE2\x8C\x82", "house U+2302"},
      {0x09, "\t", "tab stays a control"},
      {0x0A, "\n", "line feed stays a control"},
      {0x0D, "\r", "carriage return stays a control"},
      {0x1B, "\xE2\x86\x90", "escape drawn as its glyph, left arrow U+2190"},
      {0x03, "\xE2\x99\xA5", "heart U+2665"},
      {0x00, " ", "zero shows blank"},
      {0xFF, "\xC2\xA0", "no-break space U+00A0"},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(Cp437ToUtf8(c.byte), c.utf8) << c.what;
  }
  // A whole string goes through the same table byte by byte: three frame bytes grow to three UTF-8
  // bytes each, the ASCII letters stay single, and 0x82 becomes two bytes.
  EXPECT_EQ(TranslateCp437("\xDA\xC4\xBF caf\x82"),
            "\xE2\x94\x8C\xE2\x94\x80\xE2\x94\x90 caf\xC3\xA9");
}

// A slip in the table shows as a duplicate, an empty entry or a control byte that gets through.
TEST(Cp437, EveryByteHasItsOwnPrintableCharacter) {
  // The set holds views and not copies, so the text that Cp437ToUtf8 returns has to stay valid
  // until the loop ends.
  std::set<std::string_view> seen;
  for (int byte = 0; byte < 256; ++byte) {
    const std::string_view utf8 = Cp437ToUtf8(static_cast<unsigned char>(byte));
    ASSERT_FALSE(utf8.empty()) << byte;
    // Tab, line feed and carriage return pass through as controls, so the checks for printable
    // text below would wrongly fail on them.
    if (byte == 0x09 || byte == 0x0A || byte == 0x0D) continue;
    // Looking at the first byte is enough: a character outside ASCII starts with a byte above 0x7F
    // in UTF-8, so only a control that came through unchanged is below 0x20.
    EXPECT_GE(static_cast<unsigned char>(utf8[0]), 0x20) << "control byte passes: " << byte;
    EXPECT_NE(utf8[0], '\x7F') << byte;
    if (byte >= 0x20 && byte < 0x7F) {
      EXPECT_EQ(utf8, std::string(1, static_cast<char>(byte)));
    }
    // Zero and the space both show as a blank, the one pair that may share a character. The
    // no-break space of 0xFF is a different character and stays in the check.
    if (byte != 0x00 && byte != 0x20) {
      EXPECT_TRUE(seen.insert(utf8).second) << "two bytes share a character: " << byte;
    }
  }
}

// ---- Display codes ------------------------------------------------------------------------------

// The pieces in a short written form: T(text) for text, A1F for an attribute, C for a clear
// screen, E for the end.
std::string Describe(const std::vector<DisplayPiece>& pieces) {
  std::string out;
  for (const DisplayPiece& piece : pieces) {
    // One blank separates the pieces. Text stands in brackets, so a blank inside it cannot be
    // taken for the separator.
    if (!out.empty()) out += ' ';
    switch (piece.kind) {
      case PieceKind::kText:
        out += "T(" + std::string(piece.text) + ")";
        break;
      case PieceKind::kAttribute: {
        constexpr std::string_view kHex = "0123456789ABCDEF";
        out += 'A';
        // The high four bits are the background and the low four the foreground, in the order the
        // code writes them: 0x1F gives A1F.
        out += kHex[piece.attribute >> 4];
        out += kHex[piece.attribute & 15];
        break;
      }
      case PieceKind::kClearScreen:
        out += 'C';
        break;
      case PieceKind::kEnd:
        out += 'E';
        break;
    }
  }
  return out;
}

TEST(DisplayCodes, SplitsABulletinIntoPieces) {
  struct Case {
    std::string_view bulletin;
    std::string_view pieces;
  };
  // Hex digits are read in either case, but the X and CLS must be upper case. In "@X@X07" the
  // first two characters fail as a code and become text, and reading goes on at the second @,
  // which starts a good one. Some literals are split after \x01 because a following a to f would
  // be read as part of the same escape.
  const Case kCases[] = {
      {"", ""},
      {"plain text", "T(plain text)"},
      {"@X1Fhi", "A1F T(hi)"},
      {"@X1f@Xa0", "A1F AA0"},
      {"@CLS@", "C"},
      {"@X07@CLS@Hi\r\n\x01", "A07 C T(Hi\r\n) E"},
      {"ab\x01"
       "cd@X01",
       "T(ab) E"},
      {"\x01", "E"},
      {"a@X01b@X03c", "T(a) A01 T(b) A03 T(c)"},
      // Not codes: shown as they stand, and a code may start right after.
      {"@X1G", "T(@X1G)"},
      {"@XG1x", "T(@XG1x)"},
      {"@X0", "T(@X0)"},
      {"@x07", "T(@x07)"},
      {"@cls@", "T(@cls@)"},
      {"@CLS", "T(@CLS)"},
      {"@CLS!", "T(@CLS!)"},
      {"@PAUSE@", "T(@PAUSE@)"},
      {"user@host", "T(user@host)"},
      {"@", "T(@)"},
      {"@@X07a", "T(@) A07 T(a)"},
      {"@X@X07", "T(@X) A07"},
      {"@CL@CLS@", "T(@CL) C"},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(Describe(ReadDisplayCodes(c.bulletin)), c.pieces) << "bulletin: " << c.bulletin;
  }
}

TEST(DisplayCodes, ReadsEveryAttribute) {
  constexpr std::string_view kHex = "0123456789ABCDEF";
  for (int attribute = 0; attribute < 256; ++attribute) {
    // For attribute 78 (0x4E) the shift gives 4 and the mask 14, so the code is "@X4E".
    const std::string code = std::string("@X") + kHex[attribute >> 4] + kHex[attribute & 15];
    const std::vector<DisplayPiece> pieces = ReadDisplayCodes(code);
    // One piece and no more: no empty text may come before or after the code. The check also has
    // to stop the test, since pieces[0] is read next.
    ASSERT_EQ(pieces.size(), 1u) << code;
    EXPECT_EQ(pieces[0].kind, PieceKind::kAttribute) << code;
    EXPECT_EQ(pieces[0].attribute, attribute) << code;
  }
}

// ---- Screen layout ------------------------------------------------------------------------------

// Each screen's rows as their glyphs, the blanks at a row's end left out.
std::vector<std::vector<std::string>> ScreenRows(const std::vector<Screen>& screens) {
  std::vector<std::vector<std::string>> all;
  for (const Screen& screen : screens) {
    // Cells are stored row after row with no row lengths of their own, so the count must be a
    // multiple of the width for the index below to be right.
    EXPECT_EQ(screen.cells.size() % kScreenColumns, 0u);
    std::vector<std::string> rows;
    for (std::size_t row = 0; row < RowCount(screen); ++row) {
      std::string text;
      for (std::size_t column = 0; column < kScreenColumns; ++column) {
        // A glyph is still the bulletin's byte in code page 437 here, so the expected rows hold
        // bytes such as \xb3 and not UTF-8.
        text += static_cast<char>(screen.cells[row * kScreenColumns + column].glyph);
      }
      // In a blank row nothing is found, and npos + 1 wraps to 0, which gives an empty string.
      // Blanks that the bulletin itself wrote at a row's end are cut as well.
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
  // The cursor wraps only when a further character comes: after 80 w's it waits at the row's end,
  // so CR LF then leads to the very next row with no empty one between. With 78 dashes the next
  // multiple of 8 is 80, past the edge; the tab stops at column 79, a second tab stays there, and
  // x lands in the last cell with one blank before it.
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

TEST(ScreenLayout, CellsKeepTheirAttributeAndBlanksTheScreens) {
  // The first clear screen comes before any text, so it makes no screen of its own but sets the
  // fill to 1F. The letter b changes the colour to 4E, which still holds for c two rows down; the
  // second clear screen takes 07.
  const std::vector<Screen> screens = LayOutScreens("@X1F@CLS@a@X4Eb\r\n\r\nc@X07@CLS@d");
  // The count must stop the test if it is wrong, because both screens are indexed below.
  ASSERT_EQ(screens.size(), 2u);
  const Screen& blue = screens[0];
  EXPECT_EQ(blue.fill, 0x1F);
  ASSERT_EQ(RowCount(blue), 3u);
  const auto cell = [&](std::size_t row, std::size_t column) {
    // The lambda finds a cell by row times width plus column: (2, 0) is cell 160.
    const Cell& at = blue.cells[row * kScreenColumns + column];
    return std::pair<char, int>(static_cast<char>(at.glyph), at.attribute);
  };
  EXPECT_EQ(cell(0, 0), std::pair('a', 0x1F));
  EXPECT_EQ(cell(0, 1), std::pair('b', 0x4E));
  EXPECT_EQ(cell(0, 2), std::pair(' ', 0x1F)) << "a blank in the clear screen's colours";
  // The colour in use at this point is 4E, but a row that is only passed over keeps the fill, as
  // nothing was written to its cells.
  EXPECT_EQ(cell(1, 0), std::pair(' ', 0x1F));
  EXPECT_EQ(cell(2, 0), std::pair('c', 0x4E));
  EXPECT_EQ(screens[1].fill, 0x07);
  // Before any clear screen the screen is the host's start colours.
  EXPECT_EQ(LayOutScreens("x")[0].fill, kStartAttribute);
}

TEST(ScreenLayout, StackedScreensStartWhereANewScreenWould) {
  // Thirty rows are more than the 25 of the PC's screen, so the stack must neither cut this screen
  // nor pad it.
  const std::string thirty_rows = [] {
    std::string rows;
    for (int i = 0; i < 30; ++i) rows += "row\r\n";
    return rows;
  }();
  const Screen stacked =
      StackScreens(LayOutScreens("@X1F@CLS@a\r\nb@X07@CLS@" + thirty_rows + "@CLS@last\r\n"));
  // The first screen has 2 rows and is filled up to 25, the second keeps its 30, and the last adds
  // its single row without filling: 56 in all.
  EXPECT_EQ(ScreenRows({stacked})[0].size(), 25u + 30u + 1u);
  // Row 2 is the first row added below the two written ones and row 24, checked next, is the last,
  // so the two checks span the filling.
  EXPECT_EQ(stacked.cells[2 * kScreenColumns].attribute, 0x1F) << "filled in its own colours";
  EXPECT_EQ(stacked.cells[24 * kScreenColumns + 79].attribute, 0x1F);
  EXPECT_EQ(stacked.cells[25 * kScreenColumns].glyph, 'r') << "the second screen, from its top";
  // The third screen starts at row 25 + 30 = 55, directly under the thirty rows.
  EXPECT_EQ(stacked.cells[55 * kScreenColumns].glyph, 'l') << "a screen of 30 rows keeps them";
  // Filling happens only before a following screen: a single one keeps its own row count, even if
  // that is 0.
  EXPECT_EQ(RowCount(StackScreens(LayOutScreens("one"))), 1u);
  EXPECT_EQ(RowCount(StackScreens(LayOutScreens(""))), 0u);
}

// ---- Terminal -----------------------------------------------------------------------------------

constexpr std::string_view kAnsiStart = "\x1b[0;37;40m";  // light grey on black
constexpr std::string_view kAnsiReset = "\x1b[0m";

// The output opens with the start colours and closes with a reset even for an empty bulletin, so
// the tests state only what stands between. Without the reset the bulletin's last colours would
// stay on in the terminal.
std::string Ansi(std::string_view inner) {
  return std::string(kAnsiStart) + std::string(inner) + std::string(kAnsiReset);
}

// The PC's sixteen colours by their names, and the terminal's foreground number for each.
struct PcColour {
  // The hex digit that stands for the colour in an @X code, in the foreground or the background
  // place.
  char digit;
  const char* name;
  int ansi_foreground;
};
// The PC counts blue as 1 and red as 4, while the terminal counts red as 1 and blue as 4, so the
// numbers cannot simply be added to 30: digit 1 goes to 34 and digit 4 to 31. Digits 8 to F are
// the bright colours, from 90 up.
constexpr PcColour kPcColours[] = {
    {'0', "black", 30},      {'1', "blue", 34},          {'2', "green", 32},
    {'3', "cyan", 36},       {'4', "red", 31},           {'5', "magenta", 35},
    {'6', "brown", 33},      {'7', "light grey", 37},    {'8', "dark grey", 90},
    {'9', "light blue", 94}, {'A', "light green", 92},   {'B', "light cyan", 96},
    {'C', "light red", 91},  {'D', "light magenta", 95}, {'E', "yellow", 93},
    {'F', "white", 97},
};

TEST(RenderAnsi, EachColourCodeSelectsItsColour) {
  for (const PcColour& colour : kPcColours) {
    // For red this is "@X04x", expected as 0;31;40. The leading 0 drops the earlier settings
    // first. For light grey the code equals the start colours, and the sequence is still expected
    // a second time.
    const std::string as_foreground = std::string("@X0") + colour.digit + "x";
    EXPECT_EQ(RenderAnsi(as_foreground),
              Ansi("\x1b[0;" + std::to_string(colour.ansi_foreground) + ";40mx"))
        << colour.name << " on black";
    // A terminal's background number is its foreground number plus 10: red 31 becomes 41 and
    // yellow 93 becomes 103. Digits 8 to F therefore give bright backgrounds and not blinking
    // text.
    const std::string as_background = std::string("@X") + colour.digit + "7x";
    EXPECT_EQ(RenderAnsi(as_background),
              Ansi("\x1b[0;37;" + std::to_string(colour.ansi_foreground + 10) + "mx"))
        << "light grey on " << colour.name;
  }
}

TEST(RenderAnsi, ShowsTheBulletinAsTheHostWould) {
  struct Case {
    std::string_view bulletin;
    std::string inner;
    const char* what;
  };
  // In the last row 4E splits into background 4 (red, 41) and foreground E (yellow, 93). The
  // foreground is written first, the other way round from the code itself. Line ends stay CR LF
  // here, unlike in plain text.
  const Case kCases[] = {
      {"Hello\r\n", "Hello\r\n", "text and line ends pass"},
      {"@CLS@Hi", "\x1b[2J\x1b[HHi", "clear screen and home"},
      {"Hi\x01"
       "after",
       "Hi", "nothing after the end byte"},
      {"Hi\x01", "Hi", "end byte not shown"},
      {"@X1Gx", "@X1Gx", "unknown code as it stands"},
      {"@FOO@", "@FOO@", "unknown code as it stands"},
      {"\xDA\xC4\xBF", "\xE2\x94\x8C\xE2\x94\x80\xE2\x94\x90", "line drawing in UTF-8"},
      {"\x1b[31m", "\xE2\x86\x90[31m", "an escape byte in the file never reaches the terminal"},
      {"@X4Ea@X07b", "\x1b[0;93;41ma\x1b[0;37;40mb", "yellow on red, back to grey"},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(RenderAnsi(c.bulletin), Ansi(c.inner)) << c.what;
  }
}

// ---- Plain text ---------------------------------------------------------------------------------

TEST(RenderText, KeepsOnlyTheText) {
  struct Case {
    std::string_view bulletin;
    std::string_view text;
  };
  // Colour codes vanish, CR LF becomes LF, and a lone CR stays. A clear screen shows as a form
  // feed only between two screens: the one in the first row has no text before it and leaves
  // nothing.
  const Case kCases[] = {
      {"@X07@CLS@Top\r\n@X01|@X03 x @X01|\r\n@X07\x01", "Top\n| x |\n"},
      {"one@CLS@two", "one\ftwo"},
      {"@X1Gcaf\x82", "@X1Gcaf\xC3\xA9"},
      {"cr\ralone", "cr\ralone"},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(RenderText(c.bulletin), c.text) << c.bulletin;
  }
}

// ---- HTML ---------------------------------------------------------------------------------------

// The contents of the page's <pre> blocks, one string each.
std::vector<std::string> Screens(const std::string& html) {
  std::vector<std::string> screens;
  std::size_t at = 0;
  // The search goes on from the end of the block just read. If a closing tag is missing, `end` is
  // npos, the rest of the page becomes the last block, and the next search finds nothing and ends
  // the loop.
  while ((at = html.find("<pre", at)) != std::string::npos) {
    const std::size_t start = html.find('>', at) + 1;
    const std::size_t end = html.find("</pre>", start);
    screens.push_back(html.substr(start, end - start));
    at = end;
  }
  return screens;
}

// What a browser shows of `markup`: tags removed, character references replaced.
std::string VisibleText(std::string_view markup) {
  std::string out;
  // References are replaced in a single pass, so "&amp;lt;" comes out as "&lt;" and not as "<".
  // The markup has to consist of whole tags and whole references.
  for (std::size_t i = 0; i < markup.size(); ++i) {
    if (markup[i] == '<') {
      // This leaves i on the closing bracket, and the loop's own step moves past it.
      i = markup.find('>', i);
      continue;
    }
    if (markup[i] == '&') {
      const std::size_t semicolon = markup.find(';', i);
      // The + 1 takes in the semicolon, so the name is compared with both its ends, as in "&lt;".
      const std::string_view name = markup.substr(i, semicolon - i + 1);
      if (name == "&amp;")
        out += '&';
      else if (name == "&lt;")
        out += '<';
      else if (name == "&gt;")
        out += '>';
      else if (name == "&quot;")
        out += '"';
      else if (name == "&#39;")
        out += '\'';
      else
        ADD_FAILURE() << "unexpected reference " << name;
      i = semicolon;
      continue;
    }
    out += markup[i];
  }
  return out;
}

// The rows of a screen's markup as a browser shows them, and the same without the blanks that
// fill each row to the screen's width.
std::vector<std::string> VisibleRows(std::string_view markup) {
  std::vector<std::string> rows;
  const std::string visible = VisibleText(markup);
  // A screen without rows has to give no rows; without this line the loop would report one empty
  // row.
  if (visible.empty()) return rows;
  for (std::size_t start = 0;;) {
    const std::size_t end = visible.find('\n', start);
    // For the last row `end` is npos, and substr cuts the huge length to what is left. Line feeds
    // separate rows and do not end them: one after the last row would count as an extra empty row.
    rows.push_back(visible.substr(start, end - start));
    if (end == std::string::npos) return rows;
    start = end + 1;
  }
}

std::vector<std::string> TrimmedRows(std::string_view markup) {
  std::vector<std::string> rows = VisibleRows(markup);
  // A row of blanks only is erased from 0, since npos + 1 wraps to 0, and stays in the list as an
  // empty string.
  for (std::string& row : rows) row.erase(row.find_last_not_of(' ') + 1);
  return rows;
}

std::size_t Columns(std::string_view utf8) {
  std::size_t columns = 0;
  // UTF-8 continuation bytes have the form 10xxxxxx and are not counted, so é, the bytes C3 A9,
  // adds one column. This treats each character as one cell wide.
  for (const char c : utf8) columns += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return columns;
}

TEST(RenderHtml, EscapesText) {
  const std::string html = RenderHtml("a<b>&c \"q\" 'q'", "x<y&z");
  const std::vector<std::string> screens = Screens(html);
  ASSERT_EQ(screens.size(), 1u);
  // The raw markup is checked as well as the visible text, because the comparison below would also
  // pass if the quotes had been left unescaped.
  EXPECT_NE(screens[0].find("a&lt;b&gt;&amp;c &quot;q&quot; &#39;q&#39;"), std::string::npos)
      << screens[0];
  EXPECT_EQ(TrimmedRows(screens[0]), std::vector<std::string>{"a<b>&c \"q\" 'q'"});
  // The title goes through the same escaping. It stands outside the <pre> blocks, so the screen
  // helpers never see it.
  EXPECT_NE(html.find("<title>x&lt;y&amp;z</title>"), std::string::npos);
  EXPECT_EQ(html.find("<b>"), std::string::npos);
}

TEST(RenderHtml, ColoursAreCssOfThePcPalette) {
  const std::string html = RenderHtml("@X1Ehi@X4Fho", "t");
  // The code's low digit names the f class and its high digit the b class: 1E gives "fE b1".
  // Neighbouring cells of one colour share a span, so "hi" is not split into two.
  EXPECT_NE(html.find("<span class=\"fE b1\">hi</span><span class=\"fF b4\">ho</span>"),
            std::string::npos)
      << html;
  // The classes are defined in the page itself: it has to stand alone.
  const std::string_view kRules[] = {
      ".fE { color: #FFFF55; }",
      ".b1 { background-color: #0000AA; }",
      ".fF { color: #FFFFFF; }",
      ".b4 { background-color: #AA0000; }",
      ".f6 { color: #AA5500; }",
      ".f7 { color: #AAAAAA; }",
      ".b0 { background-color: #000000; }",
  };
  for (const std::string_view rule : kRules) {
    EXPECT_NE(html.find(rule), std::string::npos) << rule;
  }
  // A linked style sheet or a script would make the saved page depend on something outside it.
  EXPECT_EQ(html.find("<link"), std::string::npos);
  EXPECT_EQ(html.find("<script"), std::string::npos);
  // Text before any code has the host's start colours, and so has the rest of its row; the
  // screen paints the black behind it.
  EXPECT_NE(RenderHtml("start", "t")
                .find("<pre class=\"screen f7 b0\"><span class=\"f7\">start" +
                      std::string(75, ' ') + "</span></pre>"),
            std::string::npos);
}

TEST(RenderHtml, ClearScreenStartsANewScreenAndTheEndByteEndsIt) {
  struct Case {
    std::string_view bulletin;
    std::vector<std::vector<std::string>> rows;  // of each screen
  };
  // Colour codes alone write no cell, so the last row still gives one screen without rows, the
  // same as an empty bulletin.
  const Case kCases[] = {
      {"@CLS@one\r\n", {{"one"}}},
      {"one@CLS@two", {{"one"}, {"two"}}},
      {"one@CLS@two@CLS@", {{"one"}, {"two"}}},
      {"one\x01@CLS@two", {{"one"}}},
      {"", {{}}},
      {"@X01@CLS@@X02", {{}}},
  };
  for (const Case& c : kCases) {
    std::vector<std::vector<std::string>> rows;
    for (const std::string& screen : Screens(RenderHtml(c.bulletin, "t"))) {
      rows.push_back(TrimmedRows(screen));
    }
    EXPECT_EQ(rows, c.rows) << c.bulletin;
  }
}

// What makes the page look like the PC's screen rather than a browser's text: rows of exactly
// 80 cells, a line height of 1 so that the frame's characters meet, a black page, a font stack
// with the line-drawing characters, and a screen as wide as its cells.
TEST(RenderHtml, LooksLikeThePcScreen) {
  // The bulletin holds a small box over three rows, a row one character too long, and a tab, so
  // wrapping and tab stops are also seen in the finished page.
  const std::string html = RenderHtml("@X07@CLS@\xDA\xC4\xBF\r\n\xB3 \xB3\r\n\xC0\xC4\xD9\r\n" +
                                          std::string(81, 'w') + "\r\n\tx\x01",
                                      "t");
  // At a line height of 1 a row is 1em high, so 25em is the height of the PC's 25 rows. It is a
  // minimum, so a longer screen can grow.
  const std::string_view kStyle[] = {
      "line-height: 1;",
      "html, body { margin: 0; background-color: #000000; }",
      "width: 80ch;",
      "min-height: 25em;",
      "margin: 0 auto 16px auto;",
      "font-family: \"DejaVu Sans Mono\",",
      " monospace;",
      "white-space: pre;",
  };
  for (const std::string_view rule : kStyle) {
    EXPECT_NE(html.find(rule), std::string::npos) << rule;
  }
  const std::vector<std::string> screens = Screens(html);
  ASSERT_EQ(screens.size(), 1u);
  const std::vector<std::string> rows = VisibleRows(screens[0]);
  // The width is checked before trimming, on the short rows too: "w" alone must be followed by 79
  // blanks.
  for (const std::string& row : rows) EXPECT_EQ(Columns(row), 80u) << row;
  // The 81 w's become a full row and a row with the one left over, and the tab puts x at column 8.
  EXPECT_EQ(TrimmedRows(screens[0]),
            (std::vector<std::string>{
                "\xE2\x94\x8C\xE2\x94\x80\xE2\x94\x90", "\xE2\x94\x82 \xE2\x94\x82",
                "\xE2\x94\x94\xE2\x94\x80\xE2\x94\x98", std::string(80, 'w'), "w", "        x"}));
}

// A span paints its background only where it differs from the screen's, since a painted row
// would hide the descenders of the row above at a line height of 1.
TEST(RenderHtml, TheScreenPaintsTheColourItWasClearedIn) {
  const std::string html = RenderHtml("@X1F@CLS@hi@X07y@X1F\r\n@X07@CLS@ho@X1Fy", "t");
  // "hi" has the screen's own 1F and gets no b class, while y in 07 gets b0. Together they take 3
  // cells, so 77 blanks fill the row.
  EXPECT_NE(html.find("<pre class=\"screen fF b1\"><span class=\"fF\">hi</span><span "
                      "class=\"f7 b0\">y</span><span class=\"fF\">" +
                      std::string(77, ' ') + "</span></pre>"),
            std::string::npos)
      << html;
  // The second screen turns the colours round: 07 is now the screen's and loses its b class, and
  // 1F has to name b1.
  EXPECT_NE(html.find("<pre class=\"screen f7 b0\"><span class=\"f7\">ho</span><span "
                      "class=\"fF b1\">y</span><span class=\"f7\">"),
            std::string::npos)
      << html;
}

// A bulletin of the host's table form, made here rather than taken from the writer so that the
// preview is checked against the layout as callers see it: a title in line-drawing characters,
// the table's border and headings, three rows (one with characters that HTML escapes, one with
// accented letters) and the footer. Text after the end byte must not show.
constexpr std::string_view kSampleBulletin =
    "@X07@CLS@\xDA\xC4\xC4\xC4 The longest calls \xC4\xC4\xC4\xBF\r\n"
    "@X01.--+----------------+-------------------+----------+-------+-------+----------.\r\n"
    "@X01|-@X05#@X01|-@X05Name@X01-----------|-@X05Location@X01----------|-@X05Secs@X01-----|-"
    "@X05Logon@X01-|-@X05Logoff@X01|-@X05Date@X01-----|\r\n"
    "@X01|@X0301@X01|@X03 Night Owl      @X01|@X03 Harbor City       @X01|@X03 01:30:00 @X01|"
    "@X03 21:03 @X01|@X03 22:33 @X01|@X03 03/14/96 @X01|\r\n"
    "@X01|@X0302@X01|@X03 Tom & Jerry    @X01|@X03 <Greyport>        @X01|@X03 01:00:00 @X01|"
    "@X03 10:20 @X01|@X03 11:20 @X01|@X03 03/14/96 @X01|\r\n"
    "@X01|@X0303@X01|@X03 Zo\x89            @X01|@X03 Qu\x82"
    "bec            @X01|@X03 00:45:00 "
    "@X01|@X03 09:00 @X01|@X03 09:45 @X01|@X03 03/15/96 @X01|\r\n"
    "@X01`--+----------------+-------------------+----------+-------+-------+----------'\r\n"
    "  `--------------------------------[@X07longstays v1.0 @X03by the sysop, @X05for you!@X01]--'"
    "@X07\r\n"
    "\x01"
    "not shown\r\n";

// The columns at which `line` holds one of `marks`, counted in characters.
std::vector<std::size_t> MarkColumns(std::string_view line, std::string_view marks) {
  std::vector<std::size_t> at;
  std::size_t column = 0;
  for (const char c : line) {
    // Continuation bytes are passed over before the column is counted, so an accented letter does
    // not shift the marks to its right. The marks are compared byte by byte and must therefore be
    // ASCII.
    if ((static_cast<unsigned char>(c) & 0xC0) == 0x80) continue;
    if (marks.find(c) != std::string_view::npos) at.push_back(column);
    ++column;
  }
  return at;
}

TEST(RenderHtml, SampleBulletinKeepsTheTableColumns) {
  const std::vector<std::string> screens = Screens(RenderHtml(kSampleBulletin, "bulletin"));
  ASSERT_EQ(screens.size(), 1u);
  for (const std::string& row : VisibleRows(screens[0])) EXPECT_EQ(Columns(row), 80u) << row;
  const std::vector<std::string> lines = TrimmedRows(screens[0]);
  // Title, top border, headings, three calls, bottom border and credit line make 8. The tests
  // below index the rows by this order, so a wrong count stops here.
  ASSERT_EQ(lines.size(), 8u);

  EXPECT_EQ(lines[0],
            "\xE2\x94\x8C\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80 The longest calls "
            "\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80\xE2\x94\x90");
  EXPECT_EQ(lines[2],
            "|-#|-Name-----------|-Location----------|-Secs-----|-Logon-|-Logoff|-Date-----|");
  EXPECT_EQ(lines[3],
            "|01| Night Owl      | Harbor City       | 01:30:00 | 21:03 | 22:33 | 03/14/96 |");
  EXPECT_EQ(lines[4],
            "|02| Tom & Jerry    | <Greyport>        | 01:00:00 | 10:20 | 11:20 | 03/14/96 |");
  // Each accented letter is one byte in the bulletin and two in the page, yet takes one cell, so
  // the blanks after it must not change in number.
  EXPECT_EQ(lines[5],
            "|03| Zo\xC3\xAB            | Qu\xC3\xA9"
            "bec            | 00:45:00 |"
            " 09:00 | 09:45 | 03/15/96 |");

  // Each position is the one before plus the cell's width plus 1. The cells are 2, 16, 19, 10, 7,
  // 7 and 10 wide, which gives 3, 20, 40 and so on up to 78.
  const std::vector<std::size_t> kFrame = {0, 3, 20, 40, 51, 59, 67, 78};
  // Rows 1 to 6 run from the top border to the bottom one. The borders mark the columns with . + `
  // and ' and the rows between with |, so one set of marks serves for all; a sample cell holding
  // such a character would add a false column.
  for (std::size_t row = 1; row <= 6; ++row) {
    EXPECT_EQ(Columns(lines[row]), 79u) << lines[row];
    EXPECT_EQ(MarkColumns(lines[row], ".|+`'"), kFrame) << lines[row];
  }
  // The credit line's corners stand under the outer frame's.
  EXPECT_EQ(Columns(lines[7]), 77u) << lines[7];
  EXPECT_EQ(MarkColumns(lines[7], "`'"), (std::vector<std::size_t>{2, 76})) << lines[7];
  EXPECT_EQ(screens[0].find("not shown"), std::string::npos);
}

// ---- Command line -------------------------------------------------------------------------------

// The command read back in a short written form.
std::string Describe(const ViewCommand& command) {
  switch (command.action) {
    case ViewAction::kHelp:
      return "help";
    case ViewAction::kVersion:
      return "version";
    case ViewAction::kWrongUse:
      return "wrong: " + command.error;
    case ViewAction::kShow:
      break;
  }
  constexpr std::string_view kForms[] = {"ansi", "html", "text", "png"};
  // The form's number is used as the index, so kForms has to keep the order of ViewForm's values.
  // A new form needs its word here, or the index runs past the array.
  std::string out = "show " + std::string(kForms[static_cast<int>(command.form)]) + " " +
                    std::string(command.bulletin);
  // The picture's name is shown for PNG alone, since the other forms have no file to write.
  if (command.form == ViewForm::kPng) out += " to " + std::string(command.picture);
  return out;
}

TEST(ViewCommandLine, ReadsTheWordsAsAUnixFilterDoes) {
  struct Case {
    std::vector<std::string_view> args;
    std::string_view command;
    // Rows that leave this out stand for a build that can draw pictures.
    bool pictures = true;
  };
  // Words are read from left to right, and the first that settles the matter wins: "--help" before
  // "--bogus" gives help, and the other way round gives the error. A conflict names the later
  // option first. Repeating an option is accepted if it asks for the same thing, so "--png p
  // --png=p" passes while p and then q fails. In "--png - -" the first dash is the file to write
  // and the second the bulletin.
  const Case kCases[] = {
      {{"b.txt"}, "show ansi b.txt"},
      {{"--html", "b.txt"}, "show html b.txt"},
      {{"b.txt", "--text"}, "show text b.txt"},
      {{"--png", "p.png", "b.txt"}, "show png b.txt to p.png"},
      {{"--png=p.png", "b.txt"}, "show png b.txt to p.png"},
      {{"--png", "-", "-"}, "show png - to -"},
      {{"--html", "--html", "b.txt"}, "show html b.txt"},
      {{"--png", "p", "--png=p", "b"}, "show png b to p"},
      // "-" is standard input; after "--" every word is a bulletin.
      {{"-"}, "show ansi -"},
      {{"--text", "--", "--html"}, "show text --html"},
      {{"--", "-h"}, "show ansi -h"},
      {{"--", "-"}, "show ansi -"},
      // Help and version act when met; so does a wrong word.
      {{"-h"}, "help"},
      {{"--help"}, "help"},
      {{"b.txt", "--help", "--bogus"}, "help"},
      {{"--version", "b.txt"}, "version"},
      {{"--bogus", "--help"}, "wrong: unknown option '--bogus'"},
      {{"--text", "--html", "--help"}, "wrong: option '--html' conflicts with '--text'"},
      // Wrong command lines name the word at fault.
      {{}, "wrong: no bulletin given"},
      {{"--html"}, "wrong: no bulletin given"},
      {{"--", "a", "b"}, "wrong: unexpected argument 'b'"},
      {{"a", "b"}, "wrong: unexpected argument 'b'"},
      {{"--bogus", "b.txt"}, "wrong: unknown option '--bogus'"},
      {{"-x", "b.txt"}, "wrong: unknown option '-x'"},
      {{"-hv"}, "wrong: unknown option '-hv'"},
      {{"--htm", "b.txt"}, "wrong: unknown option '--htm'"},
      {{"--html=yes", "b.txt"}, "wrong: unknown option '--html=yes'"},
      {{"b.txt", "--text", "--html"}, "wrong: option '--html' conflicts with '--text'"},
      {{"--html", "--png", "p", "b"}, "wrong: option '--png' conflicts with '--html'"},
      {{"--png=p", "--text", "b"}, "wrong: option '--text' conflicts with '--png'"},
      {{"--png", "p", "--png", "q", "b"}, "wrong: option '--png' given twice"},
      {{"b.txt", "--png"}, "wrong: option '--png' needs a file to write"},
      {{"--png=", "b.txt"}, "wrong: option '--png' needs a file to write"},
      // A build without pictures has no --png, and says why.
      {{"--png", "p.png", "b.txt"},
       "wrong: option '--png' is not in this build (it was built without libansilove)",
       false},
      {{"--html", "b.txt"}, "show html b.txt", false},
  };
  for (const Case& c : kCases) {
    std::string words;
    // The words are joined only for the failure message, which would otherwise not tell which
    // command line went wrong.
    for (const std::string_view arg : c.args) words += " " + std::string(arg);
    EXPECT_EQ(Describe(ReadViewCommandLine(c.args, c.pictures)), c.command) << words;
  }
}

// A few runs of the built viewer: what the command line chose, it does.
TEST(ViewCommandLine, TheViewerRunsAsTheCommandLineSays) {
  const testing::ScratchDir dir;
  testing::WriteFile(dir / "b.txt", "@X07@CLS@@X01|@X03hi@X01|\r\n\x01");
  // A file whose name looks like an option: the viewer can reach it only after "--", as plain "-h"
  // asks for help.
  testing::WriteFile(dir / "-h", "dash h\r\n");
  const std::string usage =
      "usage: longstays-view [--html | --text | --png FILE] [--] <bulletin | ->\n";
  struct Case {
    std::vector<std::string> args;
    // Left empty where the run reads a named file or fails before it reads.
    std::string input;  // a file for standard input
    int status;
    std::string out;
    std::string err;
  };
  // Status 2 is a wrong command line, and the usage follows the message. Status 1 is a bulletin
  // that cannot be read, and there the message stands alone. In the last row standard input is a
  // folder, which can be opened, so the failure comes only when it is read.
  const Case kCases[] = {
      {{"--text", "b.txt"}, "", 0, "|hi|\n", ""},
      {{"--text", "-"}, dir / "b.txt", 0, "|hi|\n", ""},
      {{"--text", "--", "-h"}, "", 0, "dash h\n", ""},
      {{"--version"}, "", 0, "longstays-view (longstays) " LONGSTAYS_VERSION "\n", ""},
      {{"--text", "--html", "b.txt"},
       "",
       2,
       "",
       "longstays-view: option '--html' conflicts with '--text'\n" + usage},
      {{"--bogus", "b.txt"}, "", 2, "", "longstays-view: unknown option '--bogus'\n" + usage},
      {{}, "", 2, "", "longstays-view: no bulletin given\n" + usage},
      {{"--text", "missing.txt"},
       "",
       1,
       "",
       "longstays-view: cannot read missing.txt: No such file or directory\n"},
      {{"--text", "-"},
       dir.path,
       1,
       "",
       "longstays-view: cannot read standard input: Is a directory\n"},
  };
  for (const Case& c : kCases) {
    testing::RunOptions options;
    // The command is set to the viewer, so the shared helper starts that program with these
    // arguments.
    options.command = {LONGSTAYS_VIEW_EXE};
    options.args = c.args;
    options.input = c.input;
    // Running inside the scratch folder lets the cases use bare names, so the expected messages do
    // not contain a path that changes from run to run.
    options.cwd = dir.path;
    const testing::RunResult result = testing::RunLongstays(options);
    std::string words;
    for (const std::string& arg : c.args) words += " " + arg;
    EXPECT_EQ(result.status, c.status) << words;
    EXPECT_EQ(result.out, c.out) << words;
    EXPECT_EQ(result.err, c.err) << words;
  }

  // Help goes to standard output and tells whether this build draws pictures.
  for (const char* help : {"-h", "--help"}) {
    testing::RunOptions options;
    options.command = {LONGSTAYS_VIEW_EXE};
    options.args = {help};
    const testing::RunResult result = testing::RunLongstays(options);
    EXPECT_EQ(result.status, 0);
    // Only the beginning is compared, because the text after the usage line depends on the build.
    EXPECT_TRUE(result.out.starts_with(usage)) << result.out;
    // Both sides are truth values: the note must be absent exactly when the build can draw
    // pictures, so the test holds for either kind of build.
    EXPECT_EQ(result.out.find("--png FILE   not in this build") == std::string::npos,
              CanDrawPictures())
        << result.out;
    EXPECT_EQ(result.err, "");
  }
}

}  // namespace
}  // namespace longstays::preview
