// Hexadecimal digits, as the count on the command line and the host's colour codes spell them.
#pragma once

namespace longstays {

/// The value of the hexadecimal digit `c` (either letter case), or -1 when it is none.
constexpr int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace longstays
