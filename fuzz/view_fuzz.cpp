// Hostile bulletins for the viewer: the input is the bulletin's bytes. They are read for their
// display codes whole and part by part, laid out on the PC's screen, stacked, drawn, and rendered
// in every form, and each result must keep what the viewer's headers promise for any bulletin.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_checks.h"
#include "preview/display_codes.h"
#include "preview/picture.h"
#include "preview/render.h"
#include "preview/screen.h"
#include "text/cp437.h"
#include "text/hex_digit.h"

namespace {

using namespace longstays::preview;
using longstays::Cp437ToUtf8;
using longstays::HexDigitValue;
using longstays::TranslateCp437;
using longstays::fuzz::HasControlByteBut;
using longstays::fuzz::Require;
using longstays::fuzz::Utf8Characters;

// A title with every character the page must escape.
constexpr std::string_view kTitle = "<b class=\"x\">Caller's & co</b>";

// Pictures are drawn only of a screen and the next one's first row: the library's drawing and
// compression would otherwise take most of the fuzzer's time and find nothing the shorter ones
// miss.
constexpr std::size_t kMostPictureRows = kScreenRows + 1;

// A piece that owns its text, so that pieces read part by part can be kept and compared.
struct Piece {
  PieceKind kind = PieceKind::kText;
  std::string text;
  std::uint8_t attribute = 0;
};

bool operator==(const Piece& a, const Piece& b) {
  return a.kind == b.kind && a.text == b.text && a.attribute == b.attribute;
}

// `bulletin` handed to `take` in parts of 1 to 7 bytes, so that a code is split at every place.
void ReadInParts(std::string_view bulletin, const PieceTaker& take) {
  CodeStream stream;
  std::size_t at = 0;
  for (std::size_t part = 1; at < bulletin.size(); part = part % 7 + 1) {
    const std::size_t length = std::min(part, bulletin.size() - at);
    ReadPart(stream, bulletin.substr(at, length), take);
    at += length;
  }
  ReadLastPart(stream, take);
}

// The pieces of the whole bulletin account for each of its bytes up to the end byte, in order.
void CheckPieces(std::string_view bulletin, const std::vector<DisplayPiece>& pieces) {
  std::size_t at = 0;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const DisplayPiece& piece = pieces[i];
    Require(at < bulletin.size(), "no piece past the bulletin's bytes");
    const std::string_view rest = bulletin.substr(at);
    switch (piece.kind) {
      case PieceKind::kText: {
        Require(!piece.text.empty(), "a text piece has text");
        Require(piece.text.data() == rest.data(), "a text piece views the bulletin where it is");
        Require(i == 0 || pieces[i - 1].kind != PieceKind::kText,
                "text between two codes is one piece");
        Require(piece.text.find('\x01') == std::string_view::npos, "text stops at the end byte");
        const std::vector<DisplayPiece> again = ReadDisplayCodes(piece.text);
        Require(again.size() == 1 && again[0].kind == PieceKind::kText,
                "a text piece holds no code of its own");
        at += piece.text.size();
        break;
      }
      case PieceKind::kAttribute:
        Require(rest.size() >= 4 && rest.starts_with("@X") && HexDigitValue(rest[2]) >= 0 &&
                    HexDigitValue(rest[3]) >= 0,
                "an attribute is read from \"@X\" and two hexadecimal digits");
        Require(piece.attribute == HexDigitValue(rest[2]) * 16 + HexDigitValue(rest[3]),
                "the first digit is the background, the second the foreground");
        at += 4;
        break;
      case PieceKind::kClearScreen:
        Require(rest.starts_with("@CLS@"), "a clear screen is read from \"@CLS@\"");
        at += 5;
        break;
      case PieceKind::kEnd:
        Require(rest[0] == '\x01', "the end is read from the end byte");
        Require(i + 1 == pieces.size(), "nothing is read after the end byte");
        at += 1;
        break;
    }
  }
  const std::size_t end_byte = bulletin.find('\x01');
  Require(at == (end_byte == std::string_view::npos ? bulletin.size() : end_byte + 1),
          "the pieces cover the bulletin up to and with its end byte");
}

// The bulletin read part by part gives the pieces of the whole, its text perhaps in more pieces.
void CheckPiecesInParts(std::string_view bulletin, const std::vector<DisplayPiece>& whole) {
  std::vector<Piece> expected;
  for (const DisplayPiece& piece : whole) {
    expected.push_back({piece.kind, std::string(piece.text), piece.attribute});
  }
  std::vector<Piece> parts;
  ReadInParts(bulletin, [&](const DisplayPiece& piece) {
    Require(piece.kind != PieceKind::kText || !piece.text.empty(), "a text piece has text");
    if (piece.kind == PieceKind::kText && !parts.empty() && parts.back().kind == PieceKind::kText) {
      parts.back().text += piece.text;
    } else {
      parts.push_back({piece.kind, std::string(piece.text), piece.attribute});
    }
  });
  Require(parts == expected, "read part by part, the bulletin gives the pieces of the whole");
}

std::string Rendered(RenderForm form, std::string_view bulletin) {
  switch (form) {
    case RenderForm::kAnsi:
      return RenderAnsi(bulletin);
    case RenderForm::kHtml:
      return RenderHtml(bulletin, kTitle);
    case RenderForm::kText:
      return RenderText(bulletin);
    case RenderForm::kPlain:
      return RenderPlain(bulletin);
    case RenderForm::kAnsiFile:
      return RenderAnsiFile(bulletin);
  }
  return {};
}

// Each form rendered as the bulletin arrives is the form rendered whole, which stops at the end
// byte; returns the form rendered whole.
std::string CheckRenderedInParts(RenderForm form, std::string_view bulletin) {
  Rendering rendering;
  rendering.form = form;
  rendering.title = kTitle;
  std::string out;
  const RenderWriter write = [&](std::string_view bytes) { out += bytes; };
  ReadInParts(bulletin, [&](const DisplayPiece& piece) { RenderPiece(rendering, piece, write); });
  EndRendering(rendering, write);
  const std::string whole = Rendered(form, bulletin);
  Require(out == whole, "rendered as it arrives, a bulletin is what it is rendered whole");
  const std::size_t end_byte = bulletin.find('\x01');
  if (end_byte != std::string_view::npos && end_byte + 1 < bulletin.size()) {
    Require(whole == Rendered(form, bulletin.substr(0, end_byte + 1)),
            "nothing after the end byte is shown");
  }
  return whole;
}

std::string ShownText(const std::vector<DisplayPiece>& pieces) {
  std::string text;
  for (const DisplayPiece& piece : pieces) {
    if (piece.kind == PieceKind::kText) text += piece.text;
  }
  return TranslateCp437(text);
}

// The terminal's colour numbers of the PC's colour `pc` (0-15) on `base` (30 or 40).
int AnsiColour(int pc, int base) {
  // Blue and red trade places: the PC counts blue-green-red from the low bit, the terminal
  // red-green-blue.
  const int low = ((pc & 1) << 2) | (pc & 2) | ((pc >> 2) & 1);
  return base + low + ((pc & 8) != 0 ? 60 : 0);
}

// The terminal form: the text and, between it, only the sequences the renderer writes.
void CheckAnsi(std::string_view out, const std::vector<DisplayPiece>& pieces) {
  std::vector<std::uint8_t> attributes = {kStartAttribute};
  std::size_t clears = 0;
  for (const DisplayPiece& piece : pieces) {
    if (piece.kind == PieceKind::kAttribute) attributes.push_back(piece.attribute);
    if (piece.kind == PieceKind::kClearScreen) ++clears;
  }
  std::string expected_codes;
  for (const std::uint8_t attribute : attributes) {
    expected_codes += "\x1b[0;" + std::to_string(AnsiColour(attribute & 0x0F, 30)) + ";" +
                      std::to_string(AnsiColour(attribute >> 4, 40)) + "m";
  }
  constexpr std::string_view kClear = "\x1b[2J\x1b[H";
  constexpr std::string_view kReset = "\x1b[0m";
  std::string shown;
  std::string colour_codes;
  std::size_t clears_seen = 0;
  std::size_t i = 0;
  while (i < out.size()) {
    const std::string_view rest = out.substr(i);
    if (rest[0] != '\x1b') {
      shown += rest[0];
      ++i;
    } else if (rest.starts_with(kClear)) {
      ++clears_seen;
      i += kClear.size();
    } else if (rest == kReset) {
      i += kReset.size();
    } else {
      const std::size_t end = rest.find('m');
      Require(rest.starts_with("\x1b[0;") && end != std::string_view::npos,
              "the terminal gets only colours, clear-and-home and the reset at the end");
      colour_codes += rest.substr(0, end + 1);
      i += end + 1;
    }
  }
  Require(out.ends_with(kReset), "the terminal's colours are reset at the end");
  Require(out.starts_with("\x1b[0;37;40m"), "the terminal starts in light grey on black");
  Require(colour_codes == expected_codes, "each attribute is its standard colours, in order");
  Require(clears_seen == clears, "each clear screen is a clear-and-home");
  Require(shown == ShownText(pieces), "the terminal shows the text and nothing else");
  Require(!HasControlByteBut(shown, "\t\n\r"),
          "no control byte of the bulletin reaches the terminal");
  Require(Utf8Characters(out) != SIZE_MAX, "the terminal gets UTF-8");
}

// The text form: the text alone, CR LF as LF, a form feed for each clear screen after some text.
void CheckText(std::string_view out, const std::vector<DisplayPiece>& pieces) {
  std::string expected;
  bool any_text = false;
  for (const DisplayPiece& piece : pieces) {
    if (piece.kind == PieceKind::kText) {
      expected += TranslateCp437(piece.text);
      any_text = true;
    }
    if (piece.kind == PieceKind::kClearScreen && any_text) expected += '\f';
  }
  std::string lines;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    if (expected[i] == '\r' && i + 1 < expected.size() && expected[i + 1] == '\n') continue;
    lines += expected[i];
  }
  Require(out == lines, "the text form is the text alone with LF line ends and form feeds");
  Require(!HasControlByteBut(out, "\t\n\r\f"), "no control byte of the bulletin reaches the text");
  Require(Utf8Characters(out) != SIZE_MAX, "the text form is UTF-8");
}

// ---- The web page ------------------------------------------------------------------------------

struct HtmlSpan {
  std::string classes;
  std::string text;  // its character references read back
};

struct HtmlScreen {
  std::string classes;
  std::vector<std::vector<HtmlSpan>> rows;
};

struct HtmlPage {
  std::string title;
  std::vector<HtmlScreen> screens;
};

// The value of attribute `name` in the tag's text `tag`, empty when it has none.
std::string AttributeValue(std::string_view tag, std::string_view name) {
  const std::string key = " " + std::string(name) + "=\"";
  const std::size_t at = tag.find(key);
  if (at == std::string_view::npos) return {};
  const std::size_t start = at + key.size();
  const std::size_t end = tag.find('"', start);
  Require(end != std::string_view::npos, "an attribute's value is quoted");
  return std::string(tag.substr(start, end - start));
}

// The page read as the strict HTML the renderer writes: every tag one of its own and closed in
// order, every "&" one of the escapes, no raw '<', '>', '"' or "'" in the text; and its title and
// screens taken out on the way.
HtmlPage ReadPage(std::string_view page) {
  constexpr std::string_view kTags[] = {"html",  "head", "meta", "title",
                                        "style", "body", "pre",  "span"};
  constexpr std::string_view kReferences[][2] = {
      {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}};
  HtmlPage read;
  std::vector<std::string> open;
  const auto inside = [&](std::string_view name) { return !open.empty() && open.back() == name; };
  Require(page.starts_with("<!DOCTYPE html>\n"), "the page is HTML");
  std::size_t i = std::string_view("<!DOCTYPE html>\n").size();
  while (i < page.size()) {
    const char c = page[i];
    if (c == '<') {
      const std::size_t end = page.find('>', i);
      Require(end != std::string_view::npos, "a tag ends");
      const std::string_view tag = page.substr(i + 1, end - i - 1);
      Require(tag.find('<') == std::string_view::npos, "no '<' inside a tag");
      i = end + 1;
      if (tag.starts_with('/')) {
        Require(inside(tag.substr(1)), "every closing tag closes the tag opened last");
        open.pop_back();
        continue;
      }
      const std::string name(tag.substr(0, tag.find(' ')));
      Require(std::find(std::begin(kTags), std::end(kTags), name) != std::end(kTags),
              "every tag is one of the page's own: no '<' of the bulletin starts one");
      if (name == "pre") {
        Require(inside("body"), "a screen is in the body");
        read.screens.push_back({AttributeValue(tag, "class"), {}});
      }
      if (name == "span") {
        Require(inside("pre"), "a span is in a screen");
        if (read.screens.back().rows.empty()) read.screens.back().rows.emplace_back();
        read.screens.back().rows.back().push_back({AttributeValue(tag, "class"), {}});
      }
      if (name != "meta") open.push_back(name);
      continue;
    }
    ++i;
    if (open.empty()) {
      Require(c == '\n', "no text outside the page");
      continue;
    }
    if (inside("style")) {
      Require(c != '&', "the style has no references");
      continue;
    }
    std::string character(1, c);
    if (c == '&') {
      const std::string_view rest = page.substr(i - 1);
      bool known = false;
      for (const auto& [reference, stands_for] : kReferences) {
        if (!rest.starts_with(reference)) continue;
        character = stands_for;
        i += reference.size() - 1;
        known = true;
      }
      Require(known, "every '&' starts one of the escapes");
    } else {
      Require(c != '>' && c != '"' && c != '\'', "text is escaped");
    }
    if (inside("title")) read.title += character;
    if (inside("span")) read.screens.back().rows.back().back().text += character;
    if (inside("pre")) {
      Require(c == '\n', "a screen's own text is the line ends between its rows");
      read.screens.back().rows.emplace_back();
    }
    if (!inside("title") && !inside("span")) {
      Require(c == '\n', "no text of the bulletin outside its screens' rows");
    }
  }
  Require(open.empty(), "every tag opened is closed");
  Require(page.ends_with("</body>\n</html>\n"), "the page ends with its body");
  return read;
}

std::string ColourClasses(std::uint8_t attribute) {
  constexpr std::string_view kDigits = "0123456789ABCDEF";
  return std::string("f") + kDigits[attribute & 0x0F] + " b" + kDigits[attribute >> 4];
}

// The web page shows each screen of the layout: its rows of exactly 80 characters, each run of
// cells in one attribute a span of its colours, the background only where it is not the screen's.
void CheckHtml(std::string_view out, const std::vector<Screen>& screens) {
  const HtmlPage page = ReadPage(out);
  Require(page.title == kTitle, "the page has its title");
  Require(page.screens.size() == screens.size(), "the page shows each screen");
  for (std::size_t s = 0; s < screens.size(); ++s) {
    const Screen& screen = screens[s];
    const HtmlScreen& shown = page.screens[s];
    Require(shown.classes == "screen " + ColourClasses(screen.fill),
            "a screen is in the colours it was cleared in");
    Require(shown.rows.size() == RowCount(screen), "a screen shows each of its rows");
    for (std::size_t row = 0; row < shown.rows.size(); ++row) {
      std::size_t column = 0;
      std::string row_text;
      for (std::size_t k = 0; k < shown.rows[row].size(); ++k) {
        const HtmlSpan& span = shown.rows[row][k];
        Require(column < kScreenColumns, "no span past the row's cells");
        const std::uint8_t attribute = screen.cells[row * kScreenColumns + column].attribute;
        std::string glyphs;
        while (column < kScreenColumns &&
               screen.cells[row * kScreenColumns + column].attribute == attribute) {
          glyphs += Cp437ToUtf8(screen.cells[row * kScreenColumns + column].glyph);
          ++column;
        }
        Require(span.text == glyphs, "a span is a run of cells in one attribute");
        std::string classes = ColourClasses(attribute);
        if ((attribute >> 4) == (screen.fill >> 4)) classes.resize(2);
        Require(span.classes == classes, "a span has its cells' colours");
        row_text += span.text;
      }
      Require(column == kScreenColumns, "a row's spans hold all of its cells");
      Require(Utf8Characters(row_text) == kScreenColumns, "a row is exactly 80 characters");
    }
  }
}

// ---- Screens, stacked and drawn ----------------------------------------------------------------

bool SameCells(std::span<const Cell> a, std::span<const Cell> b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const Cell& x, const Cell& y) {
    return x.glyph == y.glyph && x.attribute == y.attribute;
  });
}

// The screens stacked: every screen but the last at least a whole screen's rows; the stack laid out
// as the bulletin arrives is the same, keeping only the rows it is told to; and a picture of it.
void CheckStack(std::string_view bulletin, const std::vector<Screen>& screens) {
  Require(!screens.empty(), "a bulletin is at least one screen");
  std::size_t rows = 0;
  for (std::size_t s = 0; s < screens.size(); ++s) {
    Require(screens[s].cells.size() % kScreenColumns == 0, "a screen is whole rows");
    const std::size_t own = RowCount(screens[s]);
    rows += s + 1 < screens.size() ? std::max(own, kScreenRows) : own;
  }
  const Screen stacked = StackScreens(screens);
  Require(stacked.cells.size() == rows * kScreenColumns,
          "every screen but the last fills at least a whole screen");
  Require(stacked.fill == screens.front().fill, "the stack has the first screen's colours");

  Stack stack;
  stack.kept_rows = kScreenRows + 5;
  Layout layout;
  const LayoutTaker take = [&](const LayoutEvent& event) {
    Require(event.kind != LayoutEventKind::kRow || event.row.size() == kScreenColumns,
            "a row is 80 cells");
    StackLayoutEvent(stack, event);
  };
  ReadInParts(bulletin, [&](const DisplayPiece& piece) { LayOutPiece(layout, piece, take); });
  EndLayout(layout, take);
  Require(stack.rows == rows, "the stack counts every row");
  const std::size_t kept = std::min(rows, stack.kept_rows) * kScreenColumns;
  Require(SameCells(stack.stacked.cells, std::span(stacked.cells).first(kept)),
          "laid out as it arrives, the stack keeps the first rows of the whole");

  std::string png;
  std::string error;
  const bool drawable = CanDrawPictures() && rows > 0 && rows <= kMaxPictureRows;
  Require(CheckPictureRows(rows).empty() == drawable,
          "a picture can be drawn of the rows one picture holds, when the build draws");
  if (rows > kMostPictureRows) return;
  const bool drawn = DrawPicture(stacked, png, error);
  Require(drawn == drawable, "the picture is drawn when it can be");
  Require(drawn != !error.empty(), "a picture not drawn says why");
  if (!drawn) return;
  const auto big_endian = [&](std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t k = 0; k < 4; ++k)
      value = value << 8 | static_cast<unsigned char>(png[at + k]);
    return value;
  };
  Require(png.size() > 24 && png.starts_with("\x89PNG\r\n\x1a\n") && png.substr(12, 4) == "IHDR",
          "the picture is PNG");
  Require(big_endian(16) == kScreenColumns * kGlyphWidth, "the picture is 8 pixels a column");
  Require(big_endian(20) == rows * kGlyphHeight, "the picture is 16 pixels a row");
}

// The display files for other boards: every line ends in CR LF, and the plain one holds no escape
// byte at all, so that whatever the bulletin held sends a caller's terminal no sequence.
void CheckDisplayFile(std::string_view out, bool plain) {
  for (std::size_t at = out.find('\n'); at != std::string_view::npos; at = out.find('\n', at + 1)) {
    Require(at > 0 && out[at - 1] == '\r', "every line of a display file ends in CR LF");
  }
  if (plain) Require(out.find('\x1b') == std::string_view::npos, "a plain file holds no escape");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bulletin(reinterpret_cast<const char*>(data), size);
  const std::vector<DisplayPiece> pieces = ReadDisplayCodes(bulletin);
  CheckPieces(bulletin, pieces);
  CheckPiecesInParts(bulletin, pieces);
  CheckAnsi(CheckRenderedInParts(RenderForm::kAnsi, bulletin), pieces);
  CheckText(CheckRenderedInParts(RenderForm::kText, bulletin), pieces);
  CheckDisplayFile(CheckRenderedInParts(RenderForm::kPlain, bulletin), true);
  CheckDisplayFile(CheckRenderedInParts(RenderForm::kAnsiFile, bulletin), false);
  const std::vector<Screen> screens = LayOutScreens(bulletin);
  CheckHtml(CheckRenderedInParts(RenderForm::kHtml, bulletin), screens);
  CheckStack(bulletin, screens);
  return 0;
}
