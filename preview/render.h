// A bulletin shown as the host's callers see it, for a terminal, a web page or plain text, and as
// the display files of other boards. Pure functions from the bulletin's bytes (code page 437 with
// the host's display codes) to UTF-8, or for the display files to code page 437 as it stands.
// Each stops at the end byte; a code the host does not know shows as it stands.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "preview/display_codes.h"
#include "preview/screen.h"

namespace longstays::preview {

/// For a terminal: ANSI colour sequences for the attributes (the 16 standard colours, so that the
/// terminal's own palette draws them), clear-and-home for "@CLS@"; it starts in the host's light
/// grey on black and resets the terminal's colours at the end.
std::string RenderAnsi(std::string_view bulletin);

/// One self-contained HTML page titled `title` that looks like the PC's screen: each screen (see
/// LayOutScreens) a centred block of rows of exactly 80 character cells on a black page, at a line
/// height of 1, the attributes as CSS classes in the PC's palette, every text escaped.
std::string RenderHtml(std::string_view bulletin, std::string_view title);

/// The text alone, without codes or colour; CR LF line ends become LF (or, with `crlf`, every line
/// ends in CR LF, as a Windows text does) and a clear screen after some text becomes a form feed,
/// the plain-text way to start a new page.
std::string RenderText(std::string_view bulletin, bool crlf = false);

/// The bulletin as a plain display file of a board without colour: the text in code page 437 as
/// it stands, no codes, every line ending in CR LF, each clear screen a form feed. An escape byte
/// becomes a blank, so that the file sends a caller's terminal no sequence.
std::string RenderPlain(std::string_view bulletin);

/// The bulletin as an ANSI display file (.ANS) in code page 437, as boards whose display files are
/// ANSI show it: the attributes as ANSI.SYS's colour sequences (a bright foreground as bold, a
/// bright background as blink, which an iCE-colour display shows bright), a clear screen as
/// clear-and-home, every line ending in CR LF; it starts in the host's light grey on black and
/// resets the colours at the end. An escape byte of the text becomes a blank.
std::string RenderAnsiFile(std::string_view bulletin);

// ---- Rendered as the bulletin arrives ------------------------------------------------------
// The same forms, piece by piece (see ReadPart), their bytes handed on as soon as they are known,
// so that a bulletin of any length is shown within the memory of a row.

enum class RenderForm { kAnsi, kHtml, kText, kPlain, kAnsiFile };

/// Takes the next bytes of the rendered form.
using RenderWriter = std::function<void(std::string_view)>;

struct Rendering {
  RenderForm form = RenderForm::kAnsi;
  std::string title;  // kHtml: the page's, as it stands (RenderPiece escapes it)
  bool started = false;
  bool crlf = false;           // kText: lines end in CR LF rather than LF
  bool wrote_text = false;     // kText: text is out, so a clear screen starts a new page
  bool cr_held = false;        // kText without crlf: a CR, dropped if a LF follows it
  bool after_cr = false;       // lines in CR LF: the last byte written was a CR
  Layout layout;               // kHtml
  bool row_in_screen = false;  // kHtml: the screen has a row, so the next starts a line
};

/// `piece`, the next of the bulletin's, rendered into `write`; the form's start goes first.
void RenderPiece(Rendering& rendering, const DisplayPiece& piece, const RenderWriter& write);

/// The end of the bulletin rendered into `write`: what the form holds back, and its end.
void EndRendering(Rendering& rendering, const RenderWriter& write);

/// `text` with "&", "<", ">", '"' and "'" written as HTML character references.
std::string EscapeHtml(std::string_view text);

}  // namespace longstays::preview
