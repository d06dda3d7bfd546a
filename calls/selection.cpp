// The calls a listing keeps: the record's date read, the window of days, the names folded.

#include "calls/selection.h"

#include <array>
#include <ctime>
#include <limits>

#include "text/cp437.h"

namespace longstays::calls {

namespace {

constexpr bool IsLeapYear(int year) {
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

constexpr int DaysInMonth(int year, int month) {
  constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[static_cast<std::size_t>(month - 1)];
}

// Reads one to `most` digits at `at`; false when none is there or more follow.
bool ReadNumber(std::string_view text, std::size_t& at, std::size_t most, int& value,
                std::size_t& digits) {
  value = 0;
  digits = 0;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
    if (++digits > most) return false;
    value = value * 10 + (text[at++] - '0');
  }
  return digits > 0;
}

// The PC's byte for each glyph the listing shows, as one UTF-8 character: the printable ASCII
// bytes are their own, and a blank is 0x20 rather than the zero byte that shows as one too.
struct GlyphByte {
  std::string_view glyph;
  unsigned char byte;
};

const std::array<GlyphByte, 256>& GlyphBytes() {
  static const std::array<GlyphByte, 256> table = [] {
    std::array<GlyphByte, 256> glyphs{};
    for (std::size_t byte = 0; byte < glyphs.size(); ++byte) {
      const auto b = static_cast<unsigned char>(byte);
      glyphs[byte] = {Cp437Glyph(b), b};
    }
    glyphs[0] = {"", 0};  // the zero byte's blank is 0x20's
    return glyphs;
  }();
  return table;
}

// The length of the UTF-8 character that `lead` begins; 0 for a byte that begins none.
std::size_t Utf8Length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead < 0xE0) return 2;
  if (lead >= 0xE0 && lead < 0xF0) return 3;
  if (lead >= 0xF0 && lead < 0xF5) return 4;
  return 0;
}

}  // namespace

std::optional<DayNumber> DayOf(int year, int month, int day) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
      day > DaysInMonth(year, month)) {
    return std::nullopt;
  }
  // Days from 1970-01-01 by the proleptic Gregorian calendar, counted in eras of 400 years from
  // March, so that February's leap day ends a year.
  const int y = month <= 2 ? year - 1 : year;
  const int era = y / 400;
  const int year_of_era = y - era * 400;
  const int day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const int day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

std::optional<DayNumber> ReadRecordDate(std::string_view text) {
  std::size_t at = 0;
  std::size_t digits = 0;
  int month = 0, day = 0, year = 0;
  if (text.size() > kDateCapacity) return std::nullopt;
  if (!ReadNumber(text, at, 2, month, digits) || at == text.size()) return std::nullopt;
  const char separator = text[at++];
  if (separator != '-' && separator != '/') return std::nullopt;
  if (!ReadNumber(text, at, 2, day, digits) || at == text.size() || text[at++] != separator) {
    return std::nullopt;
  }
  if (!ReadNumber(text, at, 4, year, digits) || at != text.size()) return std::nullopt;
  if (digits == 2) {
    year += year >= 80 ? 1900 : 2000;
  } else if (digits != 4) {
    return std::nullopt;
  }
  return DayOf(year, month, day);
}

std::optional<DayNumber> ReadCommandLineDate(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  std::size_t at = 0;
  std::size_t digits = 0;
  int year = 0, month = 0, day = 0;
  if (!ReadNumber(text, at, 4, year, digits) || digits != 4 || ++at != 5 ||
      !ReadNumber(text, at, 2, month, digits) || digits != 2 || ++at != 8 ||
      !ReadNumber(text, at, 2, day, digits) || digits != 2 || at != text.size()) {
    return std::nullopt;
  }
  return DayOf(year, month, day);
}

std::optional<std::string> FoldToCp437(std::string_view name) {
  const std::array<GlyphByte, 256>& glyphs = GlyphBytes();
  std::string folded;
  for (std::size_t at = 0; at < name.size();) {
    const std::size_t size = Utf8Length(static_cast<unsigned char>(name[at]));
    if (size == 0 || at + size > name.size()) return std::nullopt;
    const std::string_view character = name.substr(at, size);
    at += size;
    bool found = false;
    for (const GlyphByte& glyph : glyphs) {
      if (glyph.glyph == character) {
        folded += static_cast<char>(glyph.byte);
        found = true;
        break;
      }
    }
    if (!found) return std::nullopt;
  }
  return folded;
}

Selection SelectionOf(const CallsCommand& command, DayNumber today) {
  Selection selection;
  for (const std::string_view name : command.excluded) {
    selection.excluded.emplace_back(name);
    selection.excluded_sizes |= std::uint32_t{1} << (name.size() < 31 ? name.size() : 31);
    // Typed as the listing shows it: its code page 437 bytes are the host's name too.
    if (const std::optional<std::string> folded = FoldToCp437(name); folded && *folded != name) {
      selection.excluded.push_back(*folded);
      selection.excluded_sizes |= std::uint32_t{1} << (folded->size() < 31 ? folded->size() : 31);
    }
  }
  if (command.days > 0) {
    selection.windowed = true;
    selection.last = today;
    selection.first = today - static_cast<DayNumber>(command.days - 1);
  } else if (command.since || command.until) {
    selection.windowed = true;
    selection.first = command.since.value_or(std::numeric_limits<DayNumber>::min());
    selection.last = command.until.value_or(std::numeric_limits<DayNumber>::max());
  }
  return selection;
}

std::optional<DayNumber> DayThroughLast(Selection& selection, std::string_view date) {
  selection.last_date.assign(date);
  selection.last_day = ReadRecordDate(date);
  return selection.last_day;
}

DayNumber LocalToday() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &now);
#else
  localtime_r(&now, &local);
#endif
  return DayOf(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday).value_or(0);
}

}  // namespace longstays::calls
