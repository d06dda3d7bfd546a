// Reading a bulletin as the host shows it, for the tests of its layout and of its writing.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace longstays::testing {

/// What a caller sees: the text without the host's display codes.
std::string Visible(std::string_view text);

/// The lines of `text`, each without its CR LF; what follows the last CR LF comes last.
std::vector<std::string> Lines(const std::string& text);

}  // namespace longstays::testing
