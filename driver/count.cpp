// Reading the count word: a sign, then decimal digits or "$" and hexadecimal, in 32 bits.

#include "driver/count.h"

#include "text/hex_digit.h"

namespace longstays {

bool ParseCount(std::string_view word, std::int32_t& value) {
  bool negative = false;
  if (!word.empty() && (word.front() == '+' || word.front() == '-')) {
    negative = word.front() == '-';
    word.remove_prefix(1);
  }
  const bool hex = !word.empty() && word.front() == '$';
  if (hex) word.remove_prefix(1);
  if (word.empty()) return false;

  // The magnitude is gathered in 64 bits, so that the range checks below see every overflow.
  std::uint64_t magnitude = 0;
  for (const char c : word) {
    const int digit = hex ? HexDigitValue(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
    if (digit < 0) return false;
    magnitude = magnitude * (hex ? 16 : 10) + static_cast<std::uint64_t>(digit);
    if (magnitude > 0xFFFFFFFFu) return false;
  }

  std::uint32_t bits;
  if (hex) {
    // Hexadecimal is a 32-bit pattern; its sign, like its top bit, wraps round.
    bits = static_cast<std::uint32_t>(magnitude);
    if (negative) bits = 0u - bits;
  } else {
    const std::uint64_t limit = negative ? 0x80000000u : 0x7FFFFFFFu;
    if (magnitude > limit) return false;
    bits = static_cast<std::uint32_t>(negative ? 0u - magnitude : magnitude);
  }
  value = static_cast<std::int32_t>(bits);
  return true;
}

}  // namespace longstays
