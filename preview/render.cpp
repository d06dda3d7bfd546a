#include "preview/render.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "preview/cp437.h"
#include "preview/display_codes.h"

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

std::string WithoutCrBeforeLf(std::string text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  return out;
}

char HexDigitChar(int value) { return "0123456789ABCDEF"[value & 0x0F]; }

std::string HtmlStyle() {
  std::string style =
      "pre.screen { display: inline-block; margin: 0 0 1em 0; padding: 0.5em 1ch;"
      " background-color: #000000; color: #AAAAAA; font-family: monospace; line-height: 1.2; }\n";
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

std::string RenderAnsi(std::string_view bulletin) {
  std::string out = AnsiAttribute(kStartAttribute);
  for (const DisplayPiece& piece : ReadDisplayCodes(bulletin)) {
    switch (piece.kind) {
      case PieceKind::kText:
        out += TranslateCp437(piece.text);
        break;
      case PieceKind::kAttribute:
        out += AnsiAttribute(piece.attribute);
        break;
      case PieceKind::kClearScreen:
        out += kAnsiClearScreen;
        break;
      case PieceKind::kEnd:
        break;
    }
  }
  out += kAnsiReset;
  return out;
}

std::string RenderText(std::string_view bulletin) {
  std::string out;
  for (const DisplayPiece& piece : ReadDisplayCodes(bulletin)) {
    if (piece.kind == PieceKind::kText) out += TranslateCp437(piece.text);
    if (piece.kind == PieceKind::kClearScreen && !out.empty()) out += '\f';
  }
  return WithoutCrBeforeLf(std::move(out));
}

std::string RenderHtml(std::string_view bulletin, std::string_view title) {
  // A screen is kept as its text runs, each with its attribute, so that a run that the next one
  // continues in the same colour shares its span.
  struct Run {
    std::uint8_t attribute;
    std::string text;
  };
  std::vector<std::vector<Run>> screens(1);
  std::uint8_t attribute = kStartAttribute;
  for (const DisplayPiece& piece : ReadDisplayCodes(bulletin)) {
    std::vector<Run>& screen = screens.back();
    switch (piece.kind) {
      case PieceKind::kText:
        if (screen.empty() || screen.back().attribute != attribute)
          screen.push_back({attribute, {}});
        screen.back().text += TranslateCp437(piece.text);
        break;
      case PieceKind::kAttribute:
        attribute = piece.attribute;
        break;
      case PieceKind::kClearScreen:
        if (!screen.empty()) screens.emplace_back();
        break;
      case PieceKind::kEnd:
        break;
    }
  }
  if (screens.size() > 1 && screens.back().empty()) screens.pop_back();

  std::string out = "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>" +
                    EscapeHtml(title) + "</title>\n<style>\n" + HtmlStyle() +
                    "</style>\n</head>\n<body>\n";
  for (const std::vector<Run>& screen : screens) {
    out += "<pre class=\"screen\">";
    for (const Run& run : screen) {
      out += std::string("<span class=\"f") + HexDigitChar(run.attribute) + " b" +
             HexDigitChar(run.attribute >> 4) + "\">" + EscapeHtml(WithoutCrBeforeLf(run.text)) +
             "</span>";
    }
    out += "</pre>\n";
  }
  out += "</body>\n</html>\n";
  return out;
}

}  // namespace longstays::preview
