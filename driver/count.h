// The count on the command line: how many rows the bulletin may hold.
#pragma once

#include <cstdint>
#include <string_view>

namespace longstays {

/// Reads `word` as an optional "+" or "-", then decimal digits or "$" and hexadecimal digits
/// (either case), using the whole word. Decimal values must fit a signed 32-bit number;
/// hexadecimal ones may use all 32 bits, the top bit making them negative. Returns false, and
/// leaves `value` alone, for anything else.
bool ParseCount(std::string_view word, std::int32_t& value);

}  // namespace longstays
