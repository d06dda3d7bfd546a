// Tests of longstays-view's forms: the terminal, text and HTML renderings of a bulletin, and the
// plain and ANSI display files for other boards.

#include "preview/render.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace longstays::preview {
namespace {

// ---- Terminal -----------------------------------------------------------------------------------

constexpr std::string_view kAnsiStart = "\x1b[0;37;40m";  // light grey on black
constexpr std::string_view kAnsiReset = "\x1b[0m";

std::string Ansi(std::string_view inner) {
  return std::string(kAnsiStart) + std::string(inner) + std::string(kAnsiReset);
}

// The PC's sixteen colours by their names, and the terminal's foreground number for each.
struct PcColour {
  char digit;
  const char* name;
  int ansi_foreground;
};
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
    const std::string as_foreground = std::string("@X0") + colour.digit + "x";
    EXPECT_EQ(RenderAnsi(as_foreground),
              Ansi("\x1b[0;" + std::to_string(colour.ansi_foreground) + ";40mx"))
        << colour.name << " on black";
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
  const Case kCases[] = {
      {"@X07@CLS@Top\r\n@X01|@X03 x @X01|\r\n@X07\x01", "Top\n| x |\n"},
      {"one@CLS@two", "one\ftwo"},
      {"@X1Gcaf\x82", "@X1Gcaf\xC3\xA9"},
      {"cr\ralone", "cr\ralone"},
      // A CR goes only where a LF follows it, across codes too; one at the end stays.
      {"a\r", "a\r"},
      {"a\r@X01\nb", "a\nb"},
      {"a\r\r\n", "a\r\n"},
      {"a\r@CLS@\nb", "a\r\f\nb"},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(RenderText(c.bulletin), c.text) << c.bulletin;
  }
}

// A Windows text: every line ends in CR LF, a LF alone gets its CR and a CR LF stays one.
TEST(RenderText, InCrLfEveryLineEndsInCrLf) {
  struct Case {
    std::string_view bulletin;
    std::string_view text;
  };
  const Case kCases[] = {
      {"@X07@CLS@Top\r\n@X01|@X03 x @X01|\r\n@X07\x01", "Top\r\n| x |\r\n"},
      {"lf\nalone", "lf\r\nalone"},
      {"cr\ralone", "cr\ralone"},
      {"a\r@X01\nb", "a\r\nb"},
      {"a\r\r\n", "a\r\r\n"},
      {"one@CLS@two\n", "one\ftwo\r\n"},
      {"@X1Gcaf\x82", "@X1Gcaf\xC3\xA9"},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(RenderText(c.bulletin, true), c.text) << c.bulletin;
  }
}

// ---- Display files for other boards ---------------------------------------------------------

// The plain file: the bytes in code page 437 as they stand, no code, lines in CR LF, a clear
// screen a form feed, wherever it stands, and an escape byte a blank.
TEST(RenderPlain, KeepsTheTextInCodePage437WithCrLf) {
  struct Case {
    std::string_view bulletin;
    std::string_view plain;
    const char* what;
  };
  const Case kCases[] = {
      {"@X07@CLS@Top\r\n@X01\xB3@X03 x @X01\xB3\r\n@X07\x01", "\fTop\r\n\xB3 x \xB3\r\n",
       "codes gone, the frame's bytes kept"},
      {"caf\x82 \xC9\xCD\xBB", "caf\x82 \xC9\xCD\xBB", "code page 437, not UTF-8"},
      {"lf\nalone", "lf\r\nalone", "a LF gets its CR"},
      {"a\r@X01\nb", "a\r\nb", "a CR LF split by a code stays one"},
      {"cr\ralone", "cr\ralone", "a CR alone stays"},
      {"one@CLS@two", "one\ftwo", "a clear screen is a form feed"},
      {"\x1b[31mred", " [31mred", "an escape byte sends no sequence"},
      {"@X1Gx@FOO@", "@X1Gx@FOO@", "an unknown code as it stands"},
      {"shown\x01not shown", "shown", "nothing after the end byte"},
      {"", "", "nothing"},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(RenderPlain(c.bulletin), c.plain) << c.what;
  }
}

constexpr std::string_view kDosAnsiStart = "\x1b[0;37;40m";  // light grey on black

std::string DosAnsi(std::string_view inner) {
  return std::string(kDosAnsiStart) + std::string(inner) + std::string(kAnsiReset);
}

// Each of the PC's sixteen colours as ANSI.SYS's: the eight colours, bright as bold in the
// foreground and as blink in the background.
TEST(RenderAnsiFile, EachColourCodeSelectsItsColour) {
  for (const PcColour& colour : kPcColours) {
    const int value = colour.digit <= '9' ? colour.digit - '0' : colour.digit - 'A' + 10;
    const int base = 30 + (colour.ansi_foreground - 30) % 60;  // 90-97 are the bright 30-37
    const std::string bright = value >= 8 ? "1;" : "";
    EXPECT_EQ(RenderAnsiFile(std::string("@X0") + colour.digit + "x"),
              DosAnsi("\x1b[0;" + bright + std::to_string(base) + ";40mx"))
        << colour.name << " on black";
    const std::string blink = value >= 8 ? "5;" : "";
    EXPECT_EQ(RenderAnsiFile(std::string("@X") + colour.digit + "7x"),
              DosAnsi("\x1b[0;" + blink + "37;" + std::to_string(base + 10) + "mx"))
        << "light grey on " << colour.name;
  }
}

TEST(RenderAnsiFile, ShowsTheBulletinAsAnAnsiBoardWould) {
  struct Case {
    std::string_view bulletin;
    std::string inner;
    const char* what;
  };
  const Case kCases[] = {
      {"@X1F\xC9\xCD\xBB\r\n", "\x1b[0;1;37;44m\xC9\xCD\xBB\r\n", "code page 437 as it stands"},
      {"@CLS@Hi", "\x1b[2J\x1b[HHi", "clear screen and home"},
      {"a\nb\r\n", "a\r\nb\r\n", "every line ends in CR LF"},
      {"a\r@X4E\nb", "a\r\x1b[0;1;33;41m\nb", "a CR LF split by a code stays one"},
      {"@X4Ea@X07b", "\x1b[0;1;33;41ma\x1b[0;37;40mb", "yellow on red, back to grey"},
      {"@XCFx", "\x1b[0;1;5;37;41mx", "white on light red: bold and blink"},
      {"\x1b[31m", " [31m", "an escape byte sends no sequence"},
      {"@X1Gx", "@X1Gx", "unknown code as it stands"},
      {"Hi\x01"
       "after",
       "Hi", "nothing after the end byte"},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(RenderAnsiFile(c.bulletin), DosAnsi(c.inner)) << c.what;
  }
}

// ---- HTML ---------------------------------------------------------------------------------------

// The contents of the page's <pre> blocks, one string each.
std::vector<std::string> Screens(const std::string& html) {
  std::vector<std::string> screens;
  std::size_t at = 0;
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
  for (std::size_t i = 0; i < markup.size(); ++i) {
    if (markup[i] == '<') {
      i = markup.find('>', i);
      continue;
    }
    if (markup[i] == '&') {
      const std::size_t semicolon = markup.find(';', i);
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
  if (visible.empty()) return rows;
  for (std::size_t start = 0;;) {
    const std::size_t end = visible.find('\n', start);
    rows.push_back(visible.substr(start, end - start));
    if (end == std::string::npos) return rows;
    start = end + 1;
  }
}

std::vector<std::string> TrimmedRows(std::string_view markup) {
  std::vector<std::string> rows = VisibleRows(markup);
  for (std::string& row : rows) row.erase(row.find_last_not_of(' ') + 1);
  return rows;
}

std::size_t Columns(std::string_view utf8) {
  std::size_t columns = 0;
  for (const char c : utf8) columns += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return columns;
}

TEST(RenderHtml, EscapesText) {
  const std::string html = RenderHtml("a<b>&c \"q\" 'q'", "x<y&z");
  const std::vector<std::string> screens = Screens(html);
  ASSERT_EQ(screens.size(), 1u);
  EXPECT_NE(screens[0].find("a&lt;b&gt;&amp;c &quot;q&quot; &#39;q&#39;"), std::string::npos)
      << screens[0];
  EXPECT_EQ(TrimmedRows(screens[0]), std::vector<std::string>{"a<b>&c \"q\" 'q'"});
  EXPECT_NE(html.find("<title>x&lt;y&amp;z</title>"), std::string::npos);
  EXPECT_EQ(html.find("<b>"), std::string::npos);
}

TEST(RenderHtml, ColoursAreCssOfThePcPalette) {
  const std::string html = RenderHtml("@X1Ehi@X4Fho", "t");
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
  const std::string html = RenderHtml("@X07@CLS@\xDA\xC4\xBF\r\n\xB3 \xB3\r\n\xC0\xC4\xD9\r\n" +
                                          std::string(81, 'w') + "\r\n\tx\x01",
                                      "t");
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
  for (const std::string& row : rows) EXPECT_EQ(Columns(row), 80u) << row;
  EXPECT_EQ(TrimmedRows(screens[0]),
            (std::vector<std::string>{
                "\xE2\x94\x8C\xE2\x94\x80\xE2\x94\x90", "\xE2\x94\x82 \xE2\x94\x82",
                "\xE2\x94\x94\xE2\x94\x80\xE2\x94\x98", std::string(80, 'w'), "w", "        x"}));
}

// A span paints its background only where it differs from the screen's, since a painted row
// would hide the descenders of the row above at a line height of 1.
TEST(RenderHtml, TheScreenPaintsTheColourItWasClearedIn) {
  const std::string html = RenderHtml("@X1F@CLS@hi@X07y@X1F\r\n@X07@CLS@ho@X1Fy", "t");
  EXPECT_NE(html.find("<pre class=\"screen fF b1\"><span class=\"fF\">hi</span><span "
                      "class=\"f7 b0\">y</span><span class=\"fF\">" +
                      std::string(77, ' ') + "</span></pre>"),
            std::string::npos)
      << html;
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
  EXPECT_EQ(lines[5],
            "|03| Zo\xC3\xAB            | Qu\xC3\xA9"
            "bec            | 00:45:00 |"
            " 09:00 | 09:45 | 03/15/96 |");

  const std::vector<std::size_t> kFrame = {0, 3, 20, 40, 51, 59, 67, 78};
  for (std::size_t row = 1; row <= 6; ++row) {
    EXPECT_EQ(Columns(lines[row]), 79u) << lines[row];
    EXPECT_EQ(MarkColumns(lines[row], ".|+`'"), kFrame) << lines[row];
  }
  // The credit line's corners stand under the outer frame's.
  EXPECT_EQ(Columns(lines[7]), 77u) << lines[7];
  EXPECT_EQ(MarkColumns(lines[7], "`'"), (std::vector<std::size_t>{2, 76})) << lines[7];
  EXPECT_EQ(screens[0].find("not shown"), std::string::npos);
}

// ---- In parts ---------------------------------------------------------------------------------

// `bulletin` rendered as it arrives in the parts that `cuts` (ascending offsets) make of it.
std::string RenderInParts(RenderForm form, std::string_view bulletin,
                          const std::vector<std::size_t>& cuts, bool crlf = false) {
  Rendering rendering;
  rendering.form = form;
  rendering.title = "t";
  rendering.crlf = crlf;
  std::string out;
  const RenderWriter write = [&](std::string_view bytes) { out += bytes; };
  const PieceTaker take = [&](const DisplayPiece& piece) { RenderPiece(rendering, piece, write); };
  CodeStream stream;
  std::size_t from = 0;
  for (const std::size_t cut : cuts) {
    ReadPart(stream, bulletin.substr(from, cut - from), take);
    from = cut;
  }
  ReadPart(stream, bulletin.substr(from), take);
  ReadLastPart(stream, take);
  EndRendering(rendering, write);
  return out;
}

// A bulletin read part by part shows as it does whole, wherever the parts meet: inside a code, a
// code's look-alike, a CR LF, a row or a screen.
TEST(RenderInParts, WhereThePartsMeetChangesNothing) {
  const std::string_view kBulletins[] = {
      kSampleBulletin,
      "a\r@X1F\nb@X1\r\n@X1G@CLS!@CL@CLS@c",
      "\r\r\n@X4E\r@X07\n\r@CLS@\nx\r",
      "@@X07@CLS@@CLS@one@CLS@@CLS",
      "x\r@CLS@\n@X1F@CLS@@X07y\r\n\r\n",
      "one\r\x01two@CLS@",
      "@X0",
      "",
  };
  struct Form {
    RenderForm form;
    bool crlf;
    std::string (*whole)(std::string_view);
    const char* name;
  };
  const Form kForms[] = {
      {RenderForm::kAnsi, false, RenderAnsi, "terminal"},
      {RenderForm::kText, false, [](std::string_view b) { return RenderText(b); }, "text"},
      {RenderForm::kText, true, [](std::string_view b) { return RenderText(b, true); },
       "text in CR LF"},
      {RenderForm::kHtml, false, [](std::string_view b) { return RenderHtml(b, "t"); }, "html"},
      {RenderForm::kPlain, false, RenderPlain, "plain"},
      {RenderForm::kAnsiFile, false, RenderAnsiFile, "ANSI file"},
  };
  for (const Form& form : kForms) {
    for (const std::string_view bulletin : kBulletins) {
      const std::string whole = form.whole(bulletin);
      std::vector<std::size_t> every_byte;
      for (std::size_t cut = 0; cut <= bulletin.size(); ++cut) {
        EXPECT_EQ(RenderInParts(form.form, bulletin, {cut}, form.crlf), whole)
            << form.name << ", cut at " << cut << ": " << bulletin;
        if (cut > 0) every_byte.push_back(cut);
      }
      EXPECT_EQ(RenderInParts(form.form, bulletin, every_byte, form.crlf), whole)
          << form.name << ", a byte at a time: " << bulletin;
    }
  }
}

}  // namespace
}  // namespace longstays::preview
