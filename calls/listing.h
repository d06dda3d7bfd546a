// The listing of the calls, one a line, in each of its forms: an aligned table for a terminal,
// CSV (RFC 4180, CR LF line ends, a header line) and JSON (one array of objects). A field's text
// is shown as the host shows it: code page 437 as UTF-8, every control byte as the PC's glyph.
// The workbook form has no lines (calls/workbook.h writes it): its head, lines and tail are empty.
// Pure functions: no state, no output.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "calls/command_line.h"
#include "host/last_callers.h"

namespace longstays::calls {

/// The fields of a call, in order: CSV's header, JSON's keys and the workbook's header row.
inline constexpr std::array<std::string_view, 8> kFieldKeys = {
    "record_number", "name", "location", "date", "logon", "logoff", "seconds_online", "time_online",
};

/// How a listing is written: its form, and for the table the width of its record numbers.
struct ListingLayout {
  ListingForm form = ListingForm::kTable;
  std::size_t number_width = 0;
};

/// The most bytes one line of any form takes: every text byte at most three of UTF-8.
inline constexpr std::size_t kMaxLineBytes = 1024;

/// The layout of `form` for a file of `records` calls, numbered from 0.
ListingLayout LayoutFor(ListingForm form, std::int64_t records);

/// Seconds as h:mm:ss, the hours in full: 59 gives "0:00:59", 360000 gives "100:00:00". A
/// negative value shows "-" and then its magnitude the same way: -5 gives "-0:00:05".
std::string HoursMinutesSeconds(std::int64_t seconds);

/// What comes before the first call: the header line of the table and of CSV, JSON's "[".
std::string ListingHead(const ListingLayout& layout);

/// Writes the line of record `record_number`, `call`, at `at`, which has room for kMaxLineBytes,
/// and returns its end. `first` tells the listing's first call, which JSON puts no comma before.
char* WriteListingLine(char* at, const ListingLayout& layout, std::int64_t record_number,
                       const CallerRecordView& call, bool first);

/// The line WriteListingLine writes, as a string.
std::string ListingLine(const ListingLayout& layout, std::int64_t record_number,
                        const CallerRecord& call, bool first);

/// What comes after the last line (JSON's "]"); `any` tells whether a line was listed.
std::string ListingTail(const ListingLayout& layout, bool any);

/// One caller's calls together, for the list by caller.
struct CallerTotal {
  std::string name;  // as the caller's latest call has it
  std::int64_t calls = 0;
  std::int64_t total_seconds = 0;
  std::int32_t longest_seconds = 0;
  std::int64_t latest_record = 0;  // the record number of the caller's latest call
};

/// The header line of the list by caller (the table's and CSV's), JSON's "[".
std::string ByCallerHead(ListingForm form);

/// The line of one caller in the list by caller; `first` as for ListingLine.
std::string ByCallerLine(ListingForm form, const CallerTotal& caller, bool first);

}  // namespace longstays::calls
