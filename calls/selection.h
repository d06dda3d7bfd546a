// Which calls a listing keeps: a window of days read from each record's date as the host wrote
// it, and the callers left out, their names as the sysop types them (the host's code page 437,
// or the UTF-8 the listing shows). The date reads and the folding are pure functions; LocalToday
// alone asks the system.
//
// A record's date is the host's text, up to 8 characters: MM-DD-YY or MM/DD/YY, the month and
// the day of one or two digits, the year of two (80 to 99 are 1980 to 1999, 00 to 79 are 2000
// to 2079) or of four. Any other text is a date that cannot be read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "calls/command_line.h"
#include "host/last_callers.h"
#include "text/ascii_case.h"

namespace longstays::calls {

/// A day as a number, 0 being 1970-01-01, so that a window is two numbers.
using DayNumber = std::int32_t;

/// The day number of a valid calendar date; nullopt for a month or day that does not exist.
std::optional<DayNumber> DayOf(int year, int month, int day);

/// The day a record's date text names, as the header says; nullopt when it cannot be read.
std::optional<DayNumber> ReadRecordDate(std::string_view text);

/// A command line's DATE, YYYY-MM-DD, a day that exists; nullopt otherwise.
std::optional<DayNumber> ReadCommandLineDate(std::string_view text);

/// `name` (UTF-8, as the listing shows a caller's name) in the host's code page 437: each
/// character the byte whose glyph the listing shows for it. nullopt when it is not UTF-8 or holds
/// a character that no byte shows.
std::optional<std::string> FoldToCp437(std::string_view name);

/// What a listing keeps.
struct Selection {
  std::vector<std::string> excluded;  // callers' names left out, as typed and folded to CP437
  std::uint32_t excluded_sizes = 0;   // bit n: a name of n bytes is excluded (31: longer ones)
  bool windowed = false;              // a window of days is given
  DayNumber first = 0;                // the window's days, both included
  DayNumber last = 0;
  // The last date text read and what it gave: calls of one day come together in a host's file,
  // so most calls' dates are the one before.
  std::string last_date;
  std::optional<DayNumber> last_day;
};

/// The selection of `command`; `today` is the local date, for --days.
Selection SelectionOf(const CallsCommand& command, DayNumber today);

enum class Kept { kKept, kLeftOut, kDateUnread };

/// The day of `date` (a record's), through the last one read in `selection`.
std::optional<DayNumber> DayThroughLast(Selection& selection, std::string_view date);

/// Whether `selection` keeps `call`: kDateUnread for a call a window is asked of whose date
/// cannot be read (left out, but counted apart). Keeps the date read in `selection`. Inline, as
/// every call of a listing comes here: most are of no excluded name's size, and of the date
/// before.
inline Kept Keeps(Selection& selection, const CallerRecordView& call) {
  const std::size_t size = call.name.size() < 31 ? call.name.size() : 31;
  if ((selection.excluded_sizes >> size & 1) != 0) {
    for (const std::string& excluded : selection.excluded) {
      if (EqualIgnoringAsciiCase(call.name, excluded)) return Kept::kLeftOut;
    }
  }
  if (!selection.windowed) return Kept::kKept;
  const std::optional<DayNumber> day =
      call.date == selection.last_date ? selection.last_day : DayThroughLast(selection, call.date);
  if (!day) return Kept::kDateUnread;
  return *day >= selection.first && *day <= selection.last ? Kept::kKept : Kept::kLeftOut;
}

/// Today's date by the machine's local time.
DayNumber LocalToday();

}  // namespace longstays::calls
