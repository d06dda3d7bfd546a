// The sysop's console: the banner, the progress lines and the messages of a run.
#pragma once

#include <string_view>

namespace longstays {

/// Shows `text` on the console as it stands (no line end added), then acts on a pending break:
/// when one came in before the message was done, shows "^C" and a line end and ends the run with
/// status 255.
void ShowThenActOnBreak(std::string_view text);

/// ShowThenActOnBreak of `text` followed by a line end.
void ShowLineThenActOnBreak(std::string_view text);

/// Puts `text` on the console device and nothing more: no break is looked at. A console that is
/// gone loses the text and the run goes on, since the bulletin, not the console, is the product.
void ConsoleWriteIgnoringBreak(std::string_view text);

}  // namespace longstays
