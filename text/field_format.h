// The text of the tables' cells, the bulletin's and longstays-calls' listing's. Pure functions: no
// state, no output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace longstays {

/// `number` in decimal, at least two digits: 7 gives "07", 100 gives "100".
std::string TwoDigits(std::uint32_t number);

/// Seconds as hours, minutes and seconds, the hours at least `hour_digits` digits and the rest by
/// TwoDigits: 5400 gives "01:30:00", or "1:30:00" with one hour digit. Hours are shown in full; a
/// negative value shows "-" and then its magnitude the same way.
std::string FormatDuration(std::int32_t seconds, std::size_t hour_digits = 2);

/// FormatDuration's text written at `at`, which has room for 27 bytes or hour_digits + 7, the
/// more of the two; returns the end of what it wrote. For writers that fill a buffer of their own.
char* WriteDuration(char* at, std::int64_t seconds, std::size_t hour_digits);

/// Exactly `width` characters: `text` cut to its first `width`, or followed by blanks.
std::string PadField(std::string_view text, std::size_t width);

/// `text` with every control byte (0x00 to 0x1F, 0x7F) and every "@" made a blank, so that a
/// record's text can neither break the table's lines, nor send commands to a caller's terminal,
/// nor hand the host a display code of its own.
std::string ShowableText(std::string_view text);

}  // namespace longstays
