// The listing's lines as text: the table's columns, CSV's quoting, JSON's escapes. A record's line
// is written byte by byte into room the caller holds, since a listing of a million calls spends
// most of its time here.

#include "calls/listing.h"

#include <array>
#include <charconv>
#include <cstring>
#include <span>

#include "host/last_callers.h"
#include "text/cp437.h"
#include "text/field_format.h"

namespace longstays::calls {

namespace {

// The table's columns: the texts as wide as their fields hold, the numbers right-aligned. Seconds
// and h:mm:ss stay aligned up to 999 hours; a longer call widens its row.
constexpr std::string_view kNumberTitle = "Record";
// Indexed together with the titles in ListingHead and the texts in WriteListingLine, so the three
// must keep one order: name, location, date, logon, logoff. A width must not be less than its
// title's length, since ListingHead subtracts one from the other unsigned.
constexpr std::array<std::size_t, 5> kTextWidths = {kNameCapacity, kLocationCapacity, kDateCapacity,
                                                    kTimeCapacity, kTimeCapacity};
// 999:59:59 is 3,599,999 seconds: seven digits here, nine characters in the column after it.
// ListingHead spells these two titles with their blanks in a literal, so a change of either width
// has to be made there too.
constexpr std::size_t kSecondsWidth = 7;
constexpr std::size_t kOnlineWidth = 9;

// The by-caller list's fields and the widths of its table's numbers.
constexpr std::array<std::string_view, 7> kCallerKeys = {
    "name",         "calls",         "total_seconds", "total_time", "longest_seconds",
    "longest_time", "latest_record",
};
constexpr std::size_t kCallsWidth = 7;
// Eleven characters hold a total up to 99999:59:59; a larger one widens its row, as RightAligned
// never cuts.
constexpr std::size_t kTotalSecondsWidth = 11;
constexpr std::size_t kTotalWidth = 11;
constexpr std::size_t kLatestWidth = 8;

// The UTF-8 of each byte's glyph, looked up once.
struct Glyph {
  // How many of `bytes` are in use; there is no terminating zero, so a reader has to go by this
  // count.
  unsigned char size;
  char bytes[3];
};

// The table is built on the first call and shared afterwards; initialising a local static is
// thread-safe, and nothing writes to it later.
const std::array<Glyph, 256>& Glyphs() {
  static const std::array<Glyph, 256> glyphs = [] {
    std::array<Glyph, 256> table{};
    for (std::size_t byte = 0; byte < table.size(); ++byte) {
      const std::string_view glyph = Cp437Glyph(static_cast<unsigned char>(byte));
      // The cap keeps the copy within `bytes`. Three bytes are enough for any code point up to
      // U+FFFF.
      table[byte].size = static_cast<unsigned char>(glyph.size() < 3 ? glyph.size() : 3);
      std::memcpy(table[byte].bytes, glyph.data(), table[byte].size);
    }
    return table;
  }();
  return glyphs;
}

// The writers from here on return the position after their last byte, so calls can be nested or
// chained. None of them checks for room: the caller must have enough for the whole line.
char* Put(char* at, std::string_view text) {
  std::memcpy(at, text.data(), text.size());
  return at + text.size();
}

char* Blanks(char* at, std::size_t count) {
  std::memset(at, ' ', count);
  return at + count;
}

// The longest value, -9223372036854775808, takes 20 characters, so the conversion cannot run out
// of room. The 24 bytes from `at` must belong to the caller's buffer even when the number is
// short.
char* Number(char* at, std::int64_t number) { return std::to_chars(at, at + 24, number).ptr; }

// A text as wide as the column or wider goes out whole without blanks, so no digit is lost. With
// width 7, "42" gets five blanks before it.
char* RightAligned(char* at, std::string_view text, std::size_t width) {
  if (text.size() < width) at = Blanks(at, width - text.size());
  return Put(at, text);
}

char* RightAlignedNumber(char* at, std::int64_t number, std::size_t width) {
  char digits[24];
  // The digits go to a local buffer first, because the blanks before them depend on their count.
  return RightAligned(at, std::string_view(digits, Number(digits, number)), width);
}

// h:mm:ss with the hours in full and no zero before them.
char* Duration(char* at, std::int64_t seconds) { return WriteDuration(at, seconds, 1); }

char* RightAlignedDuration(char* at, std::int64_t seconds, std::size_t width) {
  char text[32];
  return RightAligned(at, std::string_view(text, Duration(text, seconds)), width);
}

// Each byte as its glyph; a printable ASCII byte is its own.
char* Glyphed(char* at, std::string_view bytes) {
  const std::array<Glyph, 256>& glyphs = Glyphs();
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    // 0x7F is left to the table along with the control bytes, as code page 437 has a printable
    // glyph for each of them.
    if (byte >= 0x20 && byte < 0x7F) {
      *at++ = c;
    } else {
      const Glyph& glyph = glyphs[byte];
      for (unsigned char i = 0; i < glyph.size; ++i) *at++ = glyph.bytes[i];
    }
  }
  return at;
}

// A text in a column: every byte is one glyph wide, so the blanks follow from the bytes.
char* TextCell(char* at, std::string_view bytes, std::size_t width) {
  // The cut comes before the conversion, where one byte is still one column; it also keeps the
  // subtraction below from wrapping under zero. A three-byte text in a column of 8 gets five
  // blanks, however many UTF-8 bytes its glyphs take.
  if (bytes.size() > width) bytes = bytes.substr(0, width);
  return Blanks(Glyphed(at, bytes), width - bytes.size());
}

// A glyph's UTF-8 holds no comma, quote or line end, so the bytes alone tell a field to quote.
char* CsvGlyphed(char* at, std::string_view bytes) {
  bool quoted = false;
  for (const char c : bytes) quoted = quoted || c == ',' || c == '"';
  if (!quoted) return Glyphed(at, bytes);
  *at++ = '"';
  for (const char c : bytes) {
    // A quote inside a quoted field is doubled: the field A"B goes out as "A""B".
    if (c == '"') *at++ = '"';
    at = Glyphed(at, std::string_view(&c, 1));
  }
  *at++ = '"';
  return at;
}

char* JsonEscaped(char* at, std::string_view utf8) {
  static constexpr char kHex[] = "0123456789abcdef";
  for (const char c : utf8) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      *at++ = '\\';
      *at++ = c;
    } else if (byte < 0x20) {
      at = Put(at, "\\u00");
      *at++ = kHex[byte >> 4];
      *at++ = kHex[byte & 0x0F];
    } else {
      *at++ = c;
    }
  }
  return at;
}

char* JsonGlyphed(char* at, std::string_view bytes) {
  const std::array<Glyph, 256>& glyphs = Glyphs();
  *at++ = '"';
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F && c != '"' && c != '\\') {
      *at++ = c;
    } else if (byte >= 0x20 && byte < 0x7F) {
      at = JsonEscaped(at, std::string_view(&c, 1));
    } else {
      // The glyph's own bytes are escaped as well, so one below 0x20 in the table could not break
      // the JSON string.
      at = JsonEscaped(at, std::string_view(glyphs[byte].bytes, glyphs[byte].size));
    }
  }
  *at++ = '"';
  return at;
}

// `, "key": ` before a JSON value; `{"key": ` for the first.
char* JsonKey(char* at, std::string_view key, bool first) {
  // The key is written without escaping, so it must hold no quote, backslash or control character.
  at = Put(at, first ? "{\"" : ", \"");
  at = Put(at, key);
  return Put(at, "\": ");
}

// CSV's header line: the keys, in order.
std::string CsvHeader(std::span<const std::string_view> keys) {
  std::string line;
  for (const std::string_view key : keys) {
    if (!line.empty()) line += ',';
    line += key;
  }
  return line + "\r\n";
}

std::size_t Digits(std::int64_t number) { return std::to_string(number).size(); }

}  // namespace

ListingLayout LayoutFor(ListingForm form, std::int64_t records) {
  // Record numbers count from 0, so the highest is one less than the count: 1,000,000 records need
  // six digits, 1,000,001 need seven. An empty file counts as one digit, which keeps -1 from being
  // measured.
  const std::size_t widest = records > 0 ? Digits(records - 1) : 1;
  return {form, widest > kNumberTitle.size() ? widest : kNumberTitle.size()};
}

std::string HoursMinutesSeconds(std::int64_t seconds) {
  char text[32];
  return std::string(text, Duration(text, seconds));
}

std::string ListingHead(const ListingLayout& layout) {
  switch (layout.form) {
    case ListingForm::kTable: {
      const std::array<std::string_view, 5> titles = {"Name", "Location", "Date", "Logon",
                                                      "Logoff"};
      // LayoutFor never gives a width below the title's length, so this unsigned difference cannot
      // wrap; a layout made by hand must keep to that.
      std::string line =
          std::string(layout.number_width - kNumberTitle.size(), ' ') + std::string(kNumberTitle);
      for (std::size_t i = 0; i < titles.size(); ++i) {
        line += "  " + std::string(titles[i]) + std::string(kTextWidths[i] - titles[i].size(), ' ');
      }
      // Two blanks and "Seconds" fill the first column; "Online" is six characters in a column of
      // nine, hence three more blanks after the gap of two.
      return line + "  Seconds     Online\n";
    }
    case ListingForm::kCsv:
      return CsvHeader(kFieldKeys);
    case ListingForm::kJson:
      // No line end here: each record brings its own in front, so a listing without records closes
      // as [] on one line.
      return "[";
    case ListingForm::kXlsx:
      break;
  }
  return "";
}

// Writes at most one line from `at` without a bounds check or a terminating zero, and returns its
// end; ListingLine gives it kMaxLineBytes. `first` matters to JSON alone, and for a workbook
// nothing is written and `at` comes back as it was.
char* WriteListingLine(char* at, const ListingLayout& layout, std::int64_t record_number,
                       const CallerRecordView& call, bool first) {
  const std::array<std::string_view, 5> texts = {call.name, call.location, call.date,
                                                 call.logon_time, call.logoff_time};
  switch (layout.form) {
    case ListingForm::kTable:
      at = RightAlignedNumber(at, record_number, layout.number_width);
      for (std::size_t i = 0; i < texts.size(); ++i) {
        at = TextCell(Blanks(at, 2), texts[i], kTextWidths[i]);
      }
      at = RightAlignedNumber(Blanks(at, 2), call.seconds_online, kSecondsWidth);
      at = RightAlignedDuration(Blanks(at, 2), call.seconds_online, kOnlineWidth);
      *at++ = '\n';
      return at;
    case ListingForm::kCsv:
      at = Number(at, record_number);
      for (const std::string_view text : texts) {
        *at++ = ',';
        at = CsvGlyphed(at, text);
      }
      *at++ = ',';
      at = Number(at, call.seconds_online);
      *at++ = ',';
      at = Duration(at, call.seconds_online);
      *at++ = '\r';
      *at++ = '\n';
      return at;
    case ListingForm::kJson:
      // The comma goes before a record rather than after it, so that the writer need not know
      // which record is the last.
      at = Put(at, first ? "\n  " : ",\n  ");
      at = Number(JsonKey(at, kFieldKeys[0], true), record_number);
      for (std::size_t i = 0; i < texts.size(); ++i) {
        // Key 0 is the record number, keys 1 to 5 the texts in the order of `texts`, 6 the seconds
        // and 7 the same time as h:mm:ss; reordering kFieldKeys would mislabel the values.
        at = JsonGlyphed(JsonKey(at, kFieldKeys[i + 1], false), texts[i]);
      }
      at = Number(JsonKey(at, kFieldKeys[6], false), call.seconds_online);
      *(at = JsonKey(at, kFieldKeys[7], false))++ = '"';
      at = Duration(at, call.seconds_online);
      return Put(at, "\"}");
    case ListingForm::kXlsx:
      break;
  }
  return at;
}

std::string ListingLine(const ListingLayout& layout, std::int64_t record_number,
                        const CallerRecord& call, bool first) {
  const CallerRecordView view{call.name,       call.location,    call.date,
                              call.logon_time, call.logoff_time, call.seconds_online};
  // The line is written into a string of full size, then cut to the length used. The view above
  // borrows from `call`, which outlives this use.
  std::string line(kMaxLineBytes, '\0');
  line.resize(static_cast<std::size_t>(
      WriteListingLine(line.data(), layout, record_number, view, first) - line.data()));
  return line;
}

// `any` must tell whether a record line was written: after one, the bracket needs its own line;
// after none, it follows the opening bracket directly.
std::string ListingTail(const ListingLayout& layout, bool any) {
  if (layout.form != ListingForm::kJson) return "";
  return any ? "\n]\n" : "]\n";
}

std::string ByCallerHead(ListingForm form) {
  switch (form) {
    case ListingForm::kTable: {
      std::string line(kMaxLineBytes, '\0');
      // The titles go through the same helpers and widths as ByCallerLine's cells, so a changed
      // width moves both. "Longest" and "Long time" fill their columns exactly; a narrower width
      // would push the titles after them out of line.
      char* at = TextCell(line.data(), "Name", kNameCapacity);
      at = RightAligned(Blanks(at, 2), "Calls", kCallsWidth);
      at = RightAligned(Blanks(at, 2), "Total secs", kTotalSecondsWidth);
      at = RightAligned(Blanks(at, 2), "Total time", kTotalWidth);
      at = RightAligned(Blanks(at, 2), "Longest", kSecondsWidth);
      at = RightAligned(Blanks(at, 2), "Long time", kOnlineWidth);
      at = RightAligned(Blanks(at, 2), "Latest", kLatestWidth);
      *at++ = '\n';
      line.resize(static_cast<std::size_t>(at - line.data()));
      return line;
    }
    case ListingForm::kCsv:
      return CsvHeader(kCallerKeys);
    case ListingForm::kJson:
      return "[";
    case ListingForm::kXlsx:
      break;
  }
  return "";
}

// Builds one caller's line in a full-size buffer, as ListingLine does. The values must follow the
// order of kCallerKeys in all three text forms, since the CSV header and the JSON keys are taken
// from it by position.
std::string ByCallerLine(ListingForm form, const CallerTotal& caller, bool first) {
  std::string line(kMaxLineBytes, '\0');
  char* at = line.data();
  switch (form) {
    case ListingForm::kTable:
      at = TextCell(at, caller.name, kNameCapacity);
      at = RightAlignedNumber(Blanks(at, 2), caller.calls, kCallsWidth);
      at = RightAlignedNumber(Blanks(at, 2), caller.total_seconds, kTotalSecondsWidth);
      at = RightAlignedDuration(Blanks(at, 2), caller.total_seconds, kTotalWidth);
      at = RightAlignedNumber(Blanks(at, 2), caller.longest_seconds, kSecondsWidth);
      at = RightAlignedDuration(Blanks(at, 2), caller.longest_seconds, kOnlineWidth);
      at = RightAlignedNumber(Blanks(at, 2), caller.latest_record, kLatestWidth);
      *at++ = '\n';
      break;
    case ListingForm::kCsv:
      at = CsvGlyphed(at, caller.name);
      *at++ = ',';
      at = Number(at, caller.calls);
      *at++ = ',';
      at = Number(at, caller.total_seconds);
      *at++ = ',';
      at = Duration(at, caller.total_seconds);
      *at++ = ',';
      at = Number(at, caller.longest_seconds);
      *at++ = ',';
      at = Duration(at, caller.longest_seconds);
      *at++ = ',';
      at = Number(at, caller.latest_record);
      at = Put(at, "\r\n");
      break;
    case ListingForm::kJson:
      at = Put(at, first ? "\n  " : ",\n  ");
      at = JsonGlyphed(JsonKey(at, kCallerKeys[0], true), caller.name);
      at = Number(JsonKey(at, kCallerKeys[1], false), caller.calls);
      at = Number(JsonKey(at, kCallerKeys[2], false), caller.total_seconds);
      *(at = JsonKey(at, kCallerKeys[3], false))++ = '"';
      // Closes the quote opened before the duration: h:mm:ss is not a JSON number, so it goes out
      // as a string, while the counts and seconds stay bare.
      at = Put(Duration(at, caller.total_seconds), "\"");
      at = Number(JsonKey(at, kCallerKeys[4], false), caller.longest_seconds);
      *(at = JsonKey(at, kCallerKeys[5], false))++ = '"';
      at = Put(Duration(at, caller.longest_seconds), "\"");
      at = Number(JsonKey(at, kCallerKeys[6], false), caller.latest_record);
      at = Put(at, "}");
      break;
    case ListingForm::kXlsx:
      break;
  }
  // For a workbook `at` has not moved, so the line shrinks to an empty string.
  line.resize(static_cast<std::size_t>(at - line.data()));
  return line;
}

}  // namespace longstays::calls
