/*
 * Turns raw bulletin text into what tests compare: one left-to-right scan drops display codes, and
 * a separate cut at each CR LF gives the lines.
 */
#include "tests/bulletin_text.h"

namespace longstays::testing {

std::string Visible(std::string_view text) {
  std::string shown;
  for (std::size_t i = 0; i < text.size();) {
    // A code takes four bytes; one cut short by the text's end stays visible.
    if (text.substr(i, 2) == "@X" && i + 3 < text.size()) {
      i += 4;
    } else if (text.substr(i, 5) == "@CLS@") {
      i += 5;
    } else {
      shown += text[i++];
    }
  }
  return shown;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(text.substr(start, end - start));
  }
  lines.push_back(text.substr(start));
  return lines;
}

}  // namespace longstays::testing
