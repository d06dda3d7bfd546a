// ASCII letters compared without their case, as the host compares file names and callers' names;
// other bytes (the PC's accented letters among them) stand as they are.
#pragma once

#include <string_view>

namespace longstays {

/// `c` with an ASCII capital made small (a byte, or a wide character of a Windows name).
template <typename Char>
constexpr Char AsciiLower(Char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<Char>(c + 32) : c;
}

/// `c` with an ASCII small letter made capital.
template <typename Char>
constexpr Char AsciiUpper(Char c) {
  return c >= 'a' && c <= 'z' ? static_cast<Char>(c - 32) : c;
}

/// Whether `a` and `b` are the same but for the case of ASCII letters.
constexpr bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

}  // namespace longstays
