// The tables' cells as text: ranks of two digits or more, hh:mm:ss, fields padded to width.

#include "text/field_format.h"

namespace longstays {

std::string TwoDigits(std::uint32_t number) {
  std::string text = std::to_string(number);
  if (text.size() < 2) text.insert(0, 1, '0');
  return text;
}

std::string FormatDuration(std::int32_t seconds) {
  // Worked in 64 bits so that the magnitude of the most negative value is representable.
  std::int64_t rest = seconds;
  std::string text;
  if (rest < 0) {
    text = "-";
    rest = -rest;
  }
  const auto hours = static_cast<std::uint32_t>(rest / 3600);
  rest %= 3600;
  text += TwoDigits(hours) + ":" + TwoDigits(static_cast<std::uint32_t>(rest / 60)) + ":" +
          TwoDigits(static_cast<std::uint32_t>(rest % 60));
  return text;
}

std::string PadField(std::string_view text, std::size_t width) {
  std::string cell(text.substr(0, width));
  cell.resize(width, ' ');
  return cell;
}

std::string ShowableText(std::string_view text) {
  std::string shown(text);
  for (char& c : shown) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F || c == '@') c = ' ';
  }
  return shown;
}

}  // namespace longstays
