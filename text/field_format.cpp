// The tables' cells as text: ranks of two digits or more, hh:mm:ss, fields padded to width.

#include "text/field_format.h"

namespace longstays {

namespace {

// `number` in decimal, zeros before it up to `digits` digits.
std::string ZeroPadded(std::uint32_t number, std::size_t digits) {
  std::string text = std::to_string(number);
  if (text.size() < digits) text.insert(0, digits - text.size(), '0');
  return text;
}

}  // namespace

std::string TwoDigits(std::uint32_t number) { return ZeroPadded(number, 2); }

std::string FormatDuration(std::int32_t seconds, std::size_t hour_digits) {
  // Worked in 64 bits so that the magnitude of the most negative value is representable.
  std::int64_t rest = seconds;
  std::string text;
  if (rest < 0) {
    text = "-";
    rest = -rest;
  }
  const auto hours = static_cast<std::uint32_t>(rest / 3600);
  rest %= 3600;
  text += ZeroPadded(hours, hour_digits) + ":" + TwoDigits(static_cast<std::uint32_t>(rest / 60)) +
          ":" + TwoDigits(static_cast<std::uint32_t>(rest % 60));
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
