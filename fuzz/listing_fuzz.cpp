// Hostile records for longstays-calls' listing: the input's first line is the number of the first
// record, the rest the records' bytes, 170 a call, decoded as a run decodes them. Each form of the
// listing is written to memory and read back by a strict reader of its own: the table's columns,
// CSV by RFC 4180 and JSON by its grammar must give back every field as the host shows it.
#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "calls/listing.h"
#include "fuzz/fuzz_checks.h"
#include "host/last_callers.h"
#include "text/cp437.h"

namespace {

using namespace longstays;
using namespace longstays::calls;
using fuzz::HasControlByteBut;
using fuzz::Require;
using fuzz::Utf8Characters;

// Both the CSV header and the keys of a JSON object are compared with this list, so its order is
// the order of Expected's fields. Index 0 and index 6 are the two that JSON writes as numbers.
constexpr std::string_view kKeys[] = {"record_number", "name",   "location",       "date",
                                      "logon",         "logoff", "seconds_online", "time_online"};

// A listed call: its number and its fields as every form must show them, in the keys' order.
struct Expected {
  std::int64_t number = 0;
  std::int32_t seconds = 0;
  // Eight strings, matched to kKeys by index: the number at 0, the texts at 1 to 5, the seconds at
  // 6 and h:mm:ss at 7. The checks below use these positions directly, so a new field in the
  // middle shifts them all.
  std::vector<std::string> fields;
};

// Builds what the readers must give back. The texts are translated from CP437 here, so the
// comparisons are between UTF-8 strings. The last field comes from HoursMinutesSeconds itself, so
// comparing it proves nothing about its value; CheckHoursMinutesSeconds tests that apart.
Expected ExpectedOf(std::int64_t number, const CallerRecord& call) {
  Expected expected{number, call.seconds_online, {std::to_string(number)}};
  for (const std::string* text :
       {&call.name, &call.location, &call.date, &call.logon_time, &call.logoff_time}) {
    expected.fields.push_back(TranslateCp437Glyphs(*text));
  }
  expected.fields.push_back(std::to_string(call.seconds_online));
  expected.fields.push_back(HoursMinutesSeconds(call.seconds_online));
  return expected;
}

// h:mm:ss is the seconds' magnitude, signed when they are negative, the hours in full.
void CheckHoursMinutesSeconds(std::int32_t seconds, std::string_view shown) {
  // For -3661 the text is "-1:01:01": the sign is taken off, the colon is at 1, the length is 7 =
  // 1 + 6, and 1 * 3600 + 1 * 60 + 1 gives 3661.
  const bool negative = shown.starts_with('-');
  Require(negative == (seconds < 0), "only a negative time is signed");
  const std::string_view digits = shown.substr(negative ? 1 : 0);
  const std::size_t colon = digits.find(':');
  // The order of these tests matters: the length is settled before digits[colon + 3] is read, and
  // it also keeps the reads at colon + 1 to colon + 5 below within the text.
  Require(colon != std::string_view::npos && colon > 0 && digits.size() == colon + 6 &&
              digits[colon + 3] == ':',
          "a time is h:mm:ss");
  std::int64_t hours = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + colon, hours);
  Require(error == std::errc() && end == digits.data() + colon, "the hours are digits");
  // Under an hour the hours are a single "0", as in "0:00:05", which the one-digit case lets
  // through; "01:00:00" fails.
  Require(colon == 1 || digits[0] != '0', "the hours have no leading zero");
  const auto two = [&](std::size_t at) {
    Require(
        digits[at] >= '0' && digits[at] <= '5' && digits[at + 1] >= '0' && digits[at + 1] <= '9',
        "minutes and seconds are two digits under 60");
    return (digits[at] - '0') * 10 + (digits[at + 1] - '0');
  };
  const std::int64_t magnitude = hours * 3600 + two(colon + 1) * 60 + two(colon + 4);
  // The seconds are widened before they are negated, since the magnitude of the least 32-bit
  // value, 2147483648, does not fit in 32 bits. It is shown as -596523:14:08.
  Require(magnitude == (seconds < 0 ? -std::int64_t{seconds} : seconds),
          "h:mm:ss is the seconds' magnitude");
}

// `text` split into its UTF-8 characters.
std::vector<std::string_view> Characters(std::string_view text) {
  // The split below looks only for continuation bytes and would accept malformed text, so validity
  // is settled first.
  Require(Utf8Characters(text) != SIZE_MAX, "the listing is UTF-8");
  std::vector<std::string_view> characters;
  for (std::size_t i = 0; i < text.size();) {
    // A character is its first byte and the bytes of the form 10xxxxxx after it: C3 A9 is one
    // character of length 2. The views point into `text`, which must outlive them.
    std::size_t length = 1;
    while (i + length < text.size() &&
           (static_cast<unsigned char>(text[i + length]) & 0xC0) == 0x80)
      ++length;
    characters.push_back(text.substr(i, length));
    i += length;
  }
  return characters;
}

// ---- The table ---------------------------------------------------------------------------------

// The table's line: the number and the counts right-aligned, the texts left-aligned and padded to
// their fields' capacities, two blanks between columns.
void CheckTableLine(std::string_view line, std::size_t number_width,
                    const std::vector<std::string>& fields) {
  Require(line.ends_with('\n') && line.find('\n') == line.size() - 1, "a table line is one line");
  Require(!HasControlByteBut(line, "\n"), "no control byte reaches the terminal");
  // Places are counted in characters and not in bytes, because a CP437 glyph outside ASCII takes
  // several bytes in UTF-8 but one place in its column.
  const std::vector<std::string_view> shown = Characters(line.substr(0, line.size() - 1));
  // One width for each field, in the fields' order; a line with more than eight fields would read
  // past the end.
  const std::size_t widths[] = {number_width,
                                kNameCapacity,
                                kLocationCapacity,
                                kDateCapacity,
                                kTimeCapacity,
                                kTimeCapacity,
                                7,
                                9};
  std::size_t at = 0;
  for (std::size_t column = 0; column < fields.size(); ++column) {
    if (column > 0) {
      Require(at + 2 <= shown.size() && shown[at] == " " && shown[at + 1] == " ",
              "two blanks part the columns");
      at += 2;
    }
    const std::vector<std::string_view> field = Characters(fields[column]);
    const bool text = column >= 1 && column <= 5;
    // The texts fit their fields; a count wider than its column widens the row.
    Require(!text || field.size() <= widths[column], "a text fits its field");
    // A ten-digit count in the column of 7 gives a width of 10 and no blanks, and the columns
    // after it start three places further right.
    const std::size_t width = std::max(field.size(), widths[column]);
    Require(at + width <= shown.size(), "the line holds every column");
    const std::size_t blanks = width - field.size();
    const bool right = !text;
    for (std::size_t k = 0; k < width; ++k) {
      // Right-aligned, "42" in a width of 7 has 5 blanks: places 0 to 4 are blank, and place 5
      // shows field[0]. Left-aligned, the blanks are the places from field.size() on.
      const bool blank = right ? k < blanks : k >= field.size();
      const std::string_view want = blank ? " " : field[right ? k - blanks : k];
      Require(shown[at + k] == want, "each column shows its field, aligned, at its place");
    }
    at += width;
  }
  Require(at == shown.size(), "nothing follows the last column");
}

// ---- CSV ---------------------------------------------------------------------------------------

struct CsvRow {
  std::vector<std::string> fields;
  // Parallel to `fields`. The field's text has lost its quotes by then, so this is what lets
  // CheckCsv tell whether they were written.
  std::vector<bool> quoted;
};

// `csv` read by RFC 4180: rows ending in CR LF, fields parted by commas, a field in quotes with
// its quotes doubled, and no quote, CR or LF in a field out of quotes.
std::vector<CsvRow> ReadCsv(std::string_view csv) {
  std::vector<CsvRow> rows;
  std::size_t i = 0;
  while (i < csv.size()) {
    CsvRow row;
    while (true) {
      std::string field;
      const bool quoted = csv[i] == '"';
      if (quoted) {
        ++i;
        while (true) {
          Require(i < csv.size(), "a quoted field is closed");
          // A quote inside a quoted field is either the first of a pair, which stands for one
          // quote, or the end of the field: "a""b" in quotes reads as a"b. Commas, CR and LF in
          // between are taken as they are.
          if (csv[i] == '"') {
            if (i + 1 < csv.size() && csv[i + 1] == '"') {
              field += '"';
              i += 2;
              continue;
            }
            ++i;
            break;
          }
          field += csv[i++];
        }
      } else {
        while (i < csv.size() && csv[i] != ',' && csv[i] != '\r') {
          Require(csv[i] != '"' && csv[i] != '\n', "no quote or line feed out of quotes");
          field += csv[i++];
        }
      }
      row.fields.push_back(field);
      row.quoted.push_back(quoted);
      Require(i < csv.size(), "every row ends in CR LF");
      if (csv[i] == ',') {
        ++i;
        continue;
      }
      // This also refuses text between a closing quote and the next comma, since a quoted field
      // leaves `i` just past its quote.
      Require(csv.substr(i).starts_with("\r\n"), "a field ends at a comma or the row's CR LF");
      i += 2;
      break;
    }
    rows.push_back(row);
  }
  return rows;
}

// CheckCsv compares this with the quotes really written in both directions, so a plain field in
// quotes fails as well as a bare one with a comma.
bool NeedsQuotes(std::string_view text) { return text.find_first_of(",\"\r\n") != text.npos; }

// ---- JSON --------------------------------------------------------------------------------------

struct Json {
  enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject } kind = Kind::kNull;
  // A number keeps its spelling and is not converted, so large values lose nothing and are
  // compared digit for digit.
  std::string text;               // a string's characters, a number's digits
  // Each key has its value at the same index in `values`. Duplicate keys are kept as they come, so
  // comparing the whole list finds them.
  std::vector<std::string> keys;  // an object's, in order
  std::vector<Json> values;       // an object's or an array's
};

// A strict reader of JSON's grammar; any text it does not accept breaks an invariant.
struct JsonReader {
  std::string_view in;
  // The next unread byte; it does not pass the end of `in`, which FourHex's subtraction relies on.
  std::size_t at = 0;
  int depth = 0;
};

void SkipSpace(JsonReader& r) {
  while (r.at < r.in.size() &&
         std::string_view(" \t\r\n").find(r.in[r.at]) != std::string_view::npos)
    ++r.at;
}

// Moves past white space for good, not just to look. After it `at` is on the returned character,
// so ReadJsonNumber can read from there directly.
char Peek(JsonReader& r) {
  SkipSpace(r);
  Require(r.at < r.in.size(), "JSON does not stop short");
  return r.in[r.at];
}

void Expect(JsonReader& r, char c) {
  Require(Peek(r) == c, "JSON's punctuation is where its grammar puts it");
  ++r.at;
}

unsigned FourHex(JsonReader& r) {
  Require(r.in.size() - r.at >= 4, "\\u has four hexadecimal digits");
  unsigned value = 0;
  for (int k = 0; k < 4; ++k) {
    const char c = r.in[r.at++];
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    Require(digit >= 0, "\\u has four hexadecimal digits");
    // Each digit shifts the earlier ones up by four bits: "00e9" goes 0, 0, 14, then 14 * 16 + 9 =
    // 233.
    value = value * 16 + static_cast<unsigned>(digit);
  }
  return value;
}

// Writes one code point in one to four bytes: 0xE9 becomes 0xC0 | 3 and 0x80 | 0x29, that is C3
// A9. Surrogates do not get here, because ReadJsonString joins a pair and refuses a lone one.
void PutUtf8(std::string& out, unsigned value) {
  const auto byte = [&](unsigned b) { out += static_cast<char>(static_cast<unsigned char>(b)); };
  if (value < 0x80) {
    byte(value);
  } else if (value < 0x800) {
    byte(0xC0 | value >> 6);
    byte(0x80 | (value & 0x3F));
  } else if (value < 0x10000) {
    byte(0xE0 | value >> 12);
    byte(0x80 | (value >> 6 & 0x3F));
    byte(0x80 | (value & 0x3F));
  } else {
    byte(0xF0 | value >> 18);
    byte(0x80 | (value >> 12 & 0x3F));
    byte(0x80 | (value >> 6 & 0x3F));
    byte(0x80 | (value & 0x3F));
  }
}

std::string ReadJsonString(JsonReader& r) {
  Expect(r, '"');
  std::string text;
  while (true) {
    Require(r.at < r.in.size(), "a JSON string is closed");
    const char c = r.in[r.at++];
    if (c == '"') return text;
    // Without the cast, a byte of a UTF-8 character could be negative where char is signed, and
    // would be taken for a control character.
    Require(static_cast<unsigned char>(c) >= 0x20, "no raw control character in a JSON string");
    if (c != '\\') {
      text += c;
      continue;
    }
    Require(r.at < r.in.size(), "an escape is whole");
    const char e = r.in[r.at++];
    // The two strings are matched by index: 'n' is at 5 in the first and the line feed at 5 in the
    // second. An edit to one needs the same edit to the other.
    const std::string_view simple = "\"\\/bfnrt";
    const std::string_view stands_for = "\"\\/\b\f\n\r\t";
    if (const std::size_t k = simple.find(e); k != std::string_view::npos) {
      text += stands_for[k];
      continue;
    }
    Require(e == 'u', "an escape is one of JSON's");
    unsigned value = FourHex(r);
    if (value >= 0xD800 && value <= 0xDBFF) {
      Require(r.in.substr(r.at).starts_with("\\u"), "a high surrogate is followed by a low one");
      r.at += 2;
      const unsigned low = FourHex(r);
      Require(low >= 0xDC00 && low <= 0xDFFF, "a high surrogate is followed by a low one");
      // Each half carries ten bits: for D83D and DE00, 0x3D << 10 is 0xF400 and the low half adds
      // 0x200, so the value is 0x10000 + 0xF400 + 0x200 = 0x1F600.
      value = 0x10000 + ((value - 0xD800) << 10) + (low - 0xDC00);
    } else {
      Require(value < 0xDC00 || value > 0xDFFF, "no lone low surrogate");
    }
    PutUtf8(text, value);
  }
}

std::string ReadJsonNumber(JsonReader& r) {
  const std::size_t start = r.at;
  const auto digits = [&] {
    const std::size_t from = r.at;
    while (r.at < r.in.size() && r.in[r.at] >= '0' && r.in[r.at] <= '9') ++r.at;
    Require(r.at > from, "a number has digits");
    return r.at - from;
  };
  if (r.in[r.at] == '-') ++r.at;
  const std::size_t first = r.at;
  const std::size_t whole = digits();
  // The test starts after the sign, so "0" and "-0" pass while "01" and "-01" fail.
  Require(whole == 1 || r.in[first] != '0', "a number has no leading zero");
  if (r.at < r.in.size() && r.in[r.at] == '.') {
    ++r.at;
    digits();
  }
  if (r.at < r.in.size() && (r.in[r.at] == 'e' || r.in[r.at] == 'E')) {
    ++r.at;
    if (r.at < r.in.size() && (r.in[r.at] == '+' || r.in[r.at] == '-')) ++r.at;
    digits();
  }
  return std::string(r.in.substr(start, r.at - start));
}

Json ReadJsonValue(JsonReader& r) {
  // Counts the values now open, up on entry and down before the return, so hostile nesting cannot
  // exhaust the stack. An array of objects of plain values needs only 3.
  Require(++r.depth < 64, "JSON nests no deeper than the listing writes it");
  Json value;
  const char c = Peek(r);
  if (c == '"') {
    value.kind = Json::Kind::kString;
    value.text = ReadJsonString(r);
  } else if (c == '[' || c == '{') {
    const bool object = c == '{';
    value.kind = object ? Json::Kind::kObject : Json::Kind::kArray;
    ++r.at;
    const char close = object ? '}' : ']';
    // Only here may the closing bracket come in place of an item. After a comma the loop wants
    // another item, so "[]" is read but "[1,]" fails.
    if (Peek(r) == close) {
      ++r.at;
    } else {
      while (true) {
        if (object) {
          Require(Peek(r) == '"', "an object's key is a string");
          value.keys.push_back(ReadJsonString(r));
          Expect(r, ':');
        }
        value.values.push_back(ReadJsonValue(r));
        if (Peek(r) == close) {
          ++r.at;
          break;
        }
        Expect(r, ',');
      }
    }
  } else if (c == '-' || (c >= '0' && c <= '9')) {
    value.kind = Json::Kind::kNumber;
    value.text = ReadJsonNumber(r);
  } else {
    const std::string_view rest = r.in.substr(r.at);
    value.kind = rest.starts_with("null") ? Json::Kind::kNull : Json::Kind::kBool;
    // "null" and "true" both have 4 characters. The Require below settles that one of the three
    // words is there before `at` moves; letters left after the word fail at whatever is read next.
    const std::size_t length = rest.starts_with("false") ? 5 : 4;
    Require(rest.starts_with("null") || rest.starts_with("true") || rest.starts_with("false"),
            "a JSON value is one of its grammar's");
    r.at += length;
  }
  --r.depth;
  return value;
}

// The whole of `text` as one JSON value, with nothing but white space after it.
Json ReadJson(std::string_view text) {
  Require(Utf8Characters(text) != SIZE_MAX, "JSON is UTF-8");
  JsonReader reader{text};
  Json value = ReadJsonValue(reader);
  SkipSpace(reader);
  Require(reader.at == text.size(), "nothing follows the JSON value");
  return value;
}

// ---- The forms ---------------------------------------------------------------------------------

void CheckTable(std::int64_t records, const std::vector<Expected>& calls,
                const std::vector<CallerRecord>& decoded) {
  // `records` is one past the last record number: with 101 the largest number is 100 and the
  // column needs 3 places. With no records there is no number to fit.
  const ListingLayout layout = LayoutFor(ListingForm::kTable, records);
  Require(records == 0 || layout.number_width >= std::to_string(records - 1).size(),
          "the numbers' column holds every record number");
  // The headings go through the same check as the calls, so they must be aligned and padded like
  // the columns under them.
  CheckTableLine(ListingHead(layout), layout.number_width,
                 {"Record", "Name", "Location", "Date", "Logon", "Logoff", "Seconds", "Online"});
  for (std::size_t k = 0; k < calls.size(); ++k) {
    CheckTableLine(ListingLine(layout, calls[k].number, decoded[k], k == 0), layout.number_width,
                   calls[k].fields);
  }
  Require(ListingTail(layout, !calls.empty()).empty(), "the table has no tail");
}

// The listing of `calls` in `form`, from its head to its tail.
std::string WholeListing(ListingForm form, std::int64_t records, const std::vector<Expected>& calls,
                         const std::vector<CallerRecord>& decoded) {
  const ListingLayout layout = LayoutFor(form, records);
  std::string listing = ListingHead(layout);
  // The last argument marks the first call. ReadJsonValue wants a comma between two objects and
  // none before the first, so a wrong mark shows up there.
  for (std::size_t k = 0; k < calls.size(); ++k) {
    listing += ListingLine(layout, calls[k].number, decoded[k], k == 0);
  }
  return listing + ListingTail(layout, !calls.empty());
}

void CheckCsv(std::int64_t records, const std::vector<Expected>& calls,
              const std::vector<CallerRecord>& decoded) {
  const std::string csv = WholeListing(ListingForm::kCsv, records, calls, decoded);
  const std::vector<CsvRow> rows = ReadCsv(csv);
  // Settled before any row is indexed; a listing without calls still has its header, so rows[0]
  // exists.
  Require(rows.size() == calls.size() + 1, "a header line and a row a call");
  Require(rows[0].fields == std::vector<std::string>(std::begin(kKeys), std::end(kKeys)),
          "the header names the fields");
  for (std::size_t k = 0; k < calls.size(); ++k) {
    const CsvRow& row = rows[k + 1];
    Require(row.fields.size() == rows[0].fields.size(), "every row has the header's columns");
    Require(row.fields == calls[k].fields, "CSV gives back every field");
    for (std::size_t f = 0; f < row.fields.size(); ++f) {
      Require(row.quoted[f] == NeedsQuotes(row.fields[f]), "a field is quoted only when it must");
    }
  }
}

void CheckJson(std::int64_t records, const std::vector<Expected>& calls,
               const std::vector<CallerRecord>& decoded) {
  const std::string json = WholeListing(ListingForm::kJson, records, calls, decoded);
  Require(json.ends_with('\n'), "the listing ends with a line end");
  const Json read = ReadJson(json);
  Require(read.kind == Json::Kind::kArray && read.values.size() == calls.size(),
          "JSON is one array with an object a call");
  for (std::size_t k = 0; k < calls.size(); ++k) {
    const Json& call = read.values[k];
    Require(call.kind == Json::Kind::kObject &&
                call.keys == std::vector<std::string>(std::begin(kKeys), std::end(kKeys)),
            "each call is an object of the fields, in order");
    // Equal keys mean eight of them, and the reader stores one value for each key, so `f` stays
    // within the expected fields.
    for (std::size_t f = 0; f < call.values.size(); ++f) {
      const bool number = f == 0 || f == 6;
      Require(call.values[f].kind == (number ? Json::Kind::kNumber : Json::Kind::kString),
              "the number and the seconds are numbers, the rest strings");
      // The spelling must match std::to_string, so a count of 100 written as 1e2 fails although
      // JSON allows it.
      Require(call.values[f].text == calls[k].fields[f], "JSON gives back every field");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t line_end = input.find('\n');
  if (line_end == std::string_view::npos) return 0;
  std::int64_t first = 0;
  const auto [end, error] = std::from_chars(input.data(), input.data() + line_end, first);
  // The number must fill the whole first line: an empty line, "12x" or a CR before the line feed
  // is passed over, as is a negative number.
  if (error != std::errc() || end != input.data() + line_end || first < 0) return 0;
  const std::string_view bytes = input.substr(line_end + 1);
  // Whole records only: with 170 bytes a record, 400 bytes give 2 calls and the last 60 are
  // ignored.
  const auto count = static_cast<std::int64_t>(bytes.size() / kCallerRecordSize);
  // Keeps first + count from overflowing, written as a subtraction so that the test cannot
  // overflow itself. With 2 calls, a first number of the maximum less 1 is refused.
  if (first > std::numeric_limits<std::int64_t>::max() - count) return 0;

  std::vector<CallerRecord> decoded;
  std::vector<Expected> calls;
  for (std::int64_t k = 0; k < count; ++k) {
    // Each record decoded from a copy of exactly its own bytes, so that a read past the record is
    // a read past the allocation.
    std::unique_ptr<unsigned char[]> record(new unsigned char[kCallerRecordSize]);
    std::memcpy(record.get(), bytes.data() + static_cast<std::size_t>(k) * kCallerRecordSize,
                kCallerRecordSize);
    // `decoded` and `calls` grow together, and the checks pair them by index.
    decoded.push_back(DecodeCallerRecord(record.get()));
    calls.push_back(ExpectedOf(first + k, decoded.back()));
    CheckHoursMinutesSeconds(decoded.back().seconds_online, calls.back().fields[7]);
  }
  // With a first number of 5 and 3 calls, the numbers are 5, 6 and 7 and this is 8, so the layout
  // is asked for a listing that begins partway through the records.
  const std::int64_t records = first + count;
  CheckTable(records, calls, decoded);
  CheckCsv(records, calls, decoded);
  CheckJson(records, calls, decoded);
  return 0;
}
