// A bulletin for a terminal (ANSI colours), a web page (HTML), plain text, and the display files of
// other boards: plain and ANSI, in code page 437.

#include "preview/render.h"

#include <array>
#include <cstdint>
#include <span>

#include "preview/display_codes.h"
#include "preview/screen.h"
#include "text/cp437.h"

namespace longstays::preview {

namespace {

// The PC numbers its colours blue-green-red from the low bit up, the terminal red-green-blue: the
// PC's colour n is the terminal's colour kAnsiOrder[n & 7], bright when n has bit 3.
constexpr std::array<int, 8> kAnsiOrder = {0, 4, 2, 6, 1, 5, 3, 7};

// The PC's screen colours, for the web page.
constexpr std::array<std::string_view, 16> kPalette = {
    "#000000", "#0000AA", "#00AA00", "#00AAAA", "#AA0000", "#AA00AA", "#AA5500", "#AAAAAA",
    "#555555", "#5555FF", "#55FF55", "#55FFFF", "#FF5555", "#FF55FF", "#FFFF55", "#FFFFFF"};

constexpr std::string_view kAnsiClearScreen = "\x1b[2J\x1b[H";
constexpr std::string_view kAnsiReset = "\x1b[0m";

std::string AnsiAttribute(std::uint8_t attribute) {
  const int foreground = attribute & 0x0F;
  const int background = attribute >> 4;
  const int fg = kAnsiOrder[foreground & 7] + (foreground & 8 ? 90 : 30);
  const int bg = kAnsiOrder[background & 7] + (background & 8 ? 100 : 40);
  return "\x1b[0;" + std::to_string(fg) + ";" + std::to_string(bg) + "m";
}

// ANSI.SYS's colours, as an .ANS file holds them: eight of each, a bright foreground as bold and a
// bright background as blink.
std::string DosAnsiAttribute(std::uint8_t attribute) {
  const int foreground = attribute & 0x0F;
  const int background = attribute >> 4;
  return std::string("\x1b[0;") + (foreground & 8 ? "1;" : "") + (background & 8 ? "5;" : "") +
         std::to_string(30 + kAnsiOrder[foreground & 7]) + ";" +
         std::to_string(40 + kAnsiOrder[background & 7]) + "m";
}

char HexDigitChar(int value) { return "0123456789ABCDEF"[value & 0x0F]; }

// The page looks like the PC's screen: black around the screens, each screen 80 cells wide and
// at least 25 rows high, centred, one row per line at a line height of 1 so that the frame's
// characters meet from row to row, 16 pixels a row as on the PC. Each font of the stack has the
// whole of code page 437 (the line-drawing and block characters included); the browser's own
// monospace font is the last resort. No font is fetched: the page stands alone.
std::string HtmlStyle() {
  std::string style =
      "html, body { margin: 0; background-color: #000000; }\n"
      "body { padding: 16px 0; }\n"
      "pre.screen { box-sizing: content-box; width: " +
      std::to_string(kScreenColumns) + "ch; min-height: " + std::to_string(kScreenRows) +
      "em; margin: 0 auto 16px auto; padding: 0; overflow: visible;"
      " font-family: \"DejaVu Sans Mono\", Menlo, Consolas, \"Lucida Console\","
      " \"Liberation Mono\", \"Courier New\", monospace;"
      " font-size: 16px; line-height: 1; font-variant-ligatures: none; white-space: pre;"
      " color: #AAAAAA; }\n";
  for (int n = 0; n < 16; ++n) {
    style += std::string(".f") + HexDigitChar(n) +
             " { color: " + std::string(kPalette[static_cast<std::size_t>(n)]) + "; }\n";
  }
  for (int n = 0; n < 16; ++n) {
    style += std::string(".b") + HexDigitChar(n) +
             " { background-color: " + std::string(kPalette[static_cast<std::size_t>(n)]) + "; }\n";
  }
  return style;
}

std::string AttributeClasses(std::uint8_t attribute) {
  return std::string("f") + HexDigitChar(attribute) + " b" + HexDigitChar(attribute >> 4);
}

// One row of cells, a span for each run of cells in the same attribute. A span's background is
// painted only where it differs from the screen's: at a line height of 1 a glyph's descender
// reaches into the row below, and a painted background there would hide it.
std::string HtmlRow(std::span<const Cell> cells, std::uint8_t fill) {
  std::string out;
  std::size_t run_start = 0;
  for (std::size_t column = 1; column <= cells.size(); ++column) {
    if (column < cells.size() && cells[column].attribute == cells[run_start].attribute) continue;
    const std::uint8_t attribute = cells[run_start].attribute;
    std::string text;
    for (std::size_t i = run_start; i < column; ++i) text += Cp437ToUtf8(cells[i].glyph);
    out += std::string("<span class=\"f") + HexDigitChar(attribute);
    if ((attribute >> 4) != (fill >> 4)) out += std::string(" b") + HexDigitChar(attribute >> 4);
    out += "\">" + EscapeHtml(text) + "</span>";
    run_start = column;
  }
  return out;
}

}  // namespace

std::string EscapeHtml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

namespace {

// The page up to its first screen.
std::string HtmlStart(std::string_view title) {
  return "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>" + EscapeHtml(title) +
         "</title>\n<style>\n" + HtmlStyle() + "</style>\n</head>\n<body>\n";
}

void WriteHtml(Rendering& rendering, const LayoutEvent& event, const RenderWriter& write) {
  switch (event.kind) {
    case LayoutEventKind::kScreenStart:
      // The screen's own background shows below its last row, as the clear screen left it.
      write("<pre class=\"screen " + AttributeClasses(event.fill) + "\">");
      rendering.row_in_screen = false;
      break;
    case LayoutEventKind::kRow:
      if (rendering.row_in_screen) write("\n");
      write(HtmlRow(event.row, event.fill));
      rendering.row_in_screen = true;
      break;
    case LayoutEventKind::kScreenEnd:
      write("</pre>\n");
      break;
  }
}

// `text` without the CR of each CR LF, a CR at its end held back until the next byte is known.
void WriteTextLines(Rendering& rendering, std::string_view text, const RenderWriter& write) {
  std::string out;
  out.reserve(text.size() + 1);
  for (const char c : text) {
    if (rendering.cr_held && c != '\n') out += '\r';
    rendering.cr_held = c == '\r';
    if (!rendering.cr_held) out += c;
  }
  if (!out.empty()) write(out);
}

// `text` with every line ending in CR LF: a LF without its CR gets one. An escape byte becomes a
// blank when `escapes_blanked`, for the display files, whose bytes reach callers' terminals.
void WriteCrLfLines(Rendering& rendering, std::string_view text, bool escapes_blanked,
                    const RenderWriter& write) {
  std::string out;
  out.reserve(text.size() + text.size() / 16 + 1);
  for (const char c : text) {
    if (c == '\n' && !rendering.after_cr) out += '\r';
    out += escapes_blanked && c == '\x1b' ? ' ' : c;
    rendering.after_cr = c == '\r';
  }
  if (!out.empty()) write(out);
}

void StartRendering(Rendering& rendering, const RenderWriter& write) {
  if (rendering.started) return;
  rendering.started = true;
  if (rendering.form == RenderForm::kAnsi) write(AnsiAttribute(kStartAttribute));
  if (rendering.form == RenderForm::kAnsiFile) write(DosAnsiAttribute(kStartAttribute));
  if (rendering.form == RenderForm::kHtml) write(HtmlStart(rendering.title));
}

std::string RenderWhole(RenderForm form, std::string_view bulletin, std::string_view title,
                        bool crlf = false) {
  Rendering rendering;
  rendering.form = form;
  rendering.title = title;
  rendering.crlf = crlf;
  std::string out;
  const RenderWriter write = [&](std::string_view bytes) { out += bytes; };
  for (const DisplayPiece& piece : ReadDisplayCodes(bulletin)) {
    RenderPiece(rendering, piece, write);
  }
  EndRendering(rendering, write);
  return out;
}

}  // namespace

void RenderPiece(Rendering& rendering, const DisplayPiece& piece, const RenderWriter& write) {
  StartRendering(rendering, write);
  switch (rendering.form) {
    case RenderForm::kAnsi:
      if (piece.kind == PieceKind::kText) write(TranslateCp437(piece.text));
      if (piece.kind == PieceKind::kAttribute) write(AnsiAttribute(piece.attribute));
      if (piece.kind == PieceKind::kClearScreen) write(kAnsiClearScreen);
      break;
    case RenderForm::kText:
      if (piece.kind == PieceKind::kText) {
        const std::string text = TranslateCp437(piece.text);
        if (rendering.crlf) {
          WriteCrLfLines(rendering, text, false, write);
        } else {
          WriteTextLines(rendering, text, write);
        }
        rendering.wrote_text = true;
      }
      if (piece.kind == PieceKind::kClearScreen && rendering.wrote_text) {
        if (rendering.crlf) {
          WriteCrLfLines(rendering, "\f", false, write);
        } else {
          WriteTextLines(rendering, "\f", write);
        }
      }
      break;
    case RenderForm::kPlain:
      if (piece.kind == PieceKind::kText) WriteCrLfLines(rendering, piece.text, true, write);
      if (piece.kind == PieceKind::kClearScreen) WriteCrLfLines(rendering, "\f", false, write);
      break;
    case RenderForm::kAnsiFile:
      if (piece.kind == PieceKind::kText) WriteCrLfLines(rendering, piece.text, true, write);
      if (piece.kind == PieceKind::kAttribute) write(DosAnsiAttribute(piece.attribute));
      if (piece.kind == PieceKind::kClearScreen) {
        write(kAnsiClearScreen);
        rendering.after_cr = false;
      }
      break;
    case RenderForm::kHtml:
      LayOutPiece(rendering.layout, piece,
                  [&](const LayoutEvent& event) { WriteHtml(rendering, event, write); });
      break;
  }
}

void EndRendering(Rendering& rendering, const RenderWriter& write) {
  StartRendering(rendering, write);
  switch (rendering.form) {
    case RenderForm::kAnsi:
    case RenderForm::kAnsiFile:
      write(kAnsiReset);
      break;
    case RenderForm::kPlain:
      break;
    case RenderForm::kText:
      if (rendering.cr_held) write("\r");
      rendering.cr_held = false;
      break;
    case RenderForm::kHtml:
      EndLayout(rendering.layout,
                [&](const LayoutEvent& event) { WriteHtml(rendering, event, write); });
      write("</body>\n</html>\n");
      break;
  }
}

std::string RenderAnsi(std::string_view bulletin) {
  return RenderWhole(RenderForm::kAnsi, bulletin, {});
}

std::string RenderText(std::string_view bulletin, bool crlf) {
  return RenderWhole(RenderForm::kText, bulletin, {}, crlf);
}

std::string RenderPlain(std::string_view bulletin) {
  return RenderWhole(RenderForm::kPlain, bulletin, {});
}

std::string RenderAnsiFile(std::string_view bulletin) {
  return RenderWhole(RenderForm::kAnsiFile, bulletin, {});
}

std::string RenderHtml(std::string_view bulletin, std::string_view title) {
  return RenderWhole(RenderForm::kHtml, bulletin, title);
}

}  // namespace longstays::preview
