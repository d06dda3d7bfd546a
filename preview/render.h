// A bulletin shown as the host's callers see it, for a terminal, a web page or plain text. Pure
// functions from the bulletin's bytes (code page 437 with the host's display codes) to UTF-8.
// Each stops at the end byte; a code the host does not know shows as it stands.
#pragma once

#include <string>
#include <string_view>

namespace longstays::preview {

/// For a terminal: ANSI colour sequences for the attributes (the 16 standard colours, so that the
/// terminal's own palette draws them), clear-and-home for "@CLS@"; it starts in the host's light
/// grey on black and resets the terminal's colours at the end.
std::string RenderAnsi(std::string_view bulletin);

/// One self-contained HTML page titled `title` that looks like the PC's screen: each screen (see
/// LayOutScreens) a centred block of rows of exactly 80 character cells on a black page, at a line
/// height of 1, the attributes as CSS classes in the PC's palette, every text escaped.
std::string RenderHtml(std::string_view bulletin, std::string_view title);

/// The text alone, without codes or colour; CR LF line ends become LF and a clear screen after
/// some text becomes a form feed, the plain-text way to start a new page.
std::string RenderText(std::string_view bulletin);

/// `text` with "&", "<", ">", '"' and "'" written as HTML character references.
std::string EscapeHtml(std::string_view text);

}  // namespace longstays::preview
