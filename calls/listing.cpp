// The listing's lines as text: the table's columns, CSV's quoting, JSON's escapes.

#include "calls/listing.h"

#include <array>
#include <utility>

#include "host/last_callers.h"
#include "text/cp437.h"
#include "text/field_format.h"

namespace longstays::calls {

namespace {

// The table's columns: the texts as wide as their fields hold, the numbers right-aligned. Seconds
// and h:mm:ss stay aligned up to 999 hours; a longer call widens its row.
constexpr std::string_view kNumberTitle = "Record";
constexpr std::size_t kNameWidth = kNameCapacity;
constexpr std::size_t kLocationWidth = kLocationCapacity;
constexpr std::size_t kDateWidth = kDateCapacity;
constexpr std::size_t kTimeWidth = kTimeCapacity;
constexpr std::size_t kSecondsWidth = 7;
constexpr std::size_t kOnlineWidth = 9;
constexpr std::string_view kGap = "  ";

std::string RightAligned(std::string_view text, std::size_t width) {
  std::string cell(text.size() < width ? width - text.size() : 0, ' ');
  cell += text;
  return cell;
}

// A record's text in a column: padded while still bytes, since every byte is one glyph wide.
std::string TextCell(std::string_view bytes, std::size_t width) {
  return TranslateCp437Glyphs(PadField(bytes, width));
}

std::string TableLine(std::size_t number_width, std::string_view number, std::string_view name,
                      std::string_view location, std::string_view date, std::string_view logon,
                      std::string_view logoff, std::string_view seconds, std::string_view online) {
  const std::array<std::pair<std::string_view, std::size_t>, 5> cells = {{
      {name, kNameWidth},
      {location, kLocationWidth},
      {date, kDateWidth},
      {logon, kTimeWidth},
      {logoff, kTimeWidth},
  }};
  std::string line = RightAligned(number, number_width);
  for (const auto& [text, width] : cells) {
    line += kGap;
    line += TextCell(text, width);
  }
  line += kGap;
  line += RightAligned(seconds, kSecondsWidth);
  line += kGap;
  line += RightAligned(online, kOnlineWidth);
  line += '\n';
  return line;
}

std::size_t Digits(std::int64_t number) { return std::to_string(number).size(); }

}  // namespace

ListingLayout LayoutFor(ListingForm form, std::int64_t records) {
  const std::size_t widest = records > 0 ? Digits(records - 1) : 1;
  return {form, widest > kNumberTitle.size() ? widest : kNumberTitle.size()};
}

std::string HoursMinutesSeconds(std::int32_t seconds) {
  // The bulletin's form, but a one-digit hour has no leading zero.
  return FormatDuration(seconds, 1);
}

std::string CsvField(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string field = "\"";
  for (const char c : text) {
    if (c == '"') field += '"';
    field += c;
  }
  field += '"';
  return field;
}

std::string JsonString(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string quoted = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (byte < 0x20) {
      quoted += "\\u00";
      quoted += kHex[byte >> 4];
      quoted += kHex[byte & 0x0F];
    } else {
      quoted += c;
    }
  }
  quoted += '"';
  return quoted;
}

std::string ListingHead(const ListingLayout& layout) {
  switch (layout.form) {
    case ListingForm::kTable:
      return TableLine(layout.number_width, kNumberTitle, "Name", "Location", "Date", "Logon",
                       "Logoff", "Seconds", "Online");
    case ListingForm::kCsv: {
      std::string line;
      for (const std::string_view key : kFieldKeys) {
        if (!line.empty()) line += ',';
        line += key;
      }
      return line + "\r\n";
    }
    case ListingForm::kJson:
      return "[";
    case ListingForm::kXlsx:
      break;
  }
  return "";
}

std::string ListingLine(const ListingLayout& layout, std::int64_t record_number,
                        const CallerRecord& call, bool first) {
  const std::string number = std::to_string(record_number);
  const std::string seconds = std::to_string(call.seconds_online);
  const std::string online = HoursMinutesSeconds(call.seconds_online);
  const std::array<std::string_view, 5> texts = {call.name, call.location, call.date,
                                                 call.logon_time, call.logoff_time};
  switch (layout.form) {
    case ListingForm::kTable:
      return TableLine(layout.number_width, number, call.name, call.location, call.date,
                       call.logon_time, call.logoff_time, seconds, online);
    case ListingForm::kCsv: {
      std::string line = number;
      for (const std::string_view text : texts) {
        line += ',';
        line += CsvField(TranslateCp437Glyphs(text));
      }
      return line + "," + seconds + "," + online + "\r\n";
    }
    case ListingForm::kJson: {
      std::string line = first ? "\n  {" : ",\n  {";
      line += JsonString(kFieldKeys[0]) + ": " + number;
      for (std::size_t i = 0; i < texts.size(); ++i) {
        line += ", " + JsonString(kFieldKeys[i + 1]) + ": " +
                JsonString(TranslateCp437Glyphs(texts[i]));
      }
      line += ", " + JsonString(kFieldKeys[6]) + ": " + seconds;
      line += ", " + JsonString(kFieldKeys[7]) + ": " + JsonString(online) + "}";
      return line;
    }
    case ListingForm::kXlsx:
      break;
  }
  return "";
}

std::string ListingTail(const ListingLayout& layout, bool any) {
  if (layout.form != ListingForm::kJson) return "";
  return any ? "\n]\n" : "]\n";
}

}  // namespace longstays::calls
