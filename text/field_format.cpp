// The tables' cells as text: ranks of two digits or more, hh:mm:ss, fields padded to width.

#include "text/field_format.h"

#include <charconv>
#include <cstring>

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
  std::string text(hour_digits + 27, '\0');
  text.resize(
      static_cast<std::size_t>(WriteDuration(text.data(), seconds, hour_digits) - text.data()));
  return text;
}

char* WriteDuration(char* at, std::int64_t seconds, std::size_t hour_digits) {
  // The magnitude in unsigned arithmetic, so that the most negative value has one.
  auto magnitude = static_cast<std::uint64_t>(seconds);
  if (seconds < 0) {
    *at++ = '-';
    magnitude = 0 - magnitude;
  }
  char hours[20];
  char* const end = std::to_chars(hours, hours + sizeof hours, magnitude / 3600).ptr;
  const auto digits = static_cast<std::size_t>(end - hours);
  for (std::size_t zeros = digits; zeros < hour_digits; ++zeros) *at++ = '0';
  std::memcpy(at, hours, digits);
  at += digits;
  const auto minutes = static_cast<unsigned>(magnitude / 60 % 60);
  const auto rest = static_cast<unsigned>(magnitude % 60);
  *at++ = ':';
  *at++ = static_cast<char>('0' + minutes / 10);
  *at++ = static_cast<char>('0' + minutes % 10);
  *at++ = ':';
  *at++ = static_cast<char>('0' + rest / 10);
  *at++ = static_cast<char>('0' + rest % 10);
  return at;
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
