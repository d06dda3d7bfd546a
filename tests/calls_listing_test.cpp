// Tests of longstays-calls' listing: the table, CSV and JSON forms and their quoting.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "calls/listing.h"

namespace longstays::calls {
namespace {

CallerRecord CallNamed(std::string name) {
  return {std::move(name), "Harbor City", "03/14/96", "21:03:10", "22:33:10", 61};
}

// The width of `text` on a terminal: one column a UTF-8 character.
std::size_t Columns(std::string_view text) {
  std::size_t columns = 0;
  for (const char c : text) columns += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return columns;
}

// A caller's name goes through the same path in every form: code page 437 to UTF-8, each control
// byte as its glyph, then quoted by the rules of the form.
TEST(CallsListing, QuotesEachFieldByTheRulesOfItsForm) {
  struct Case {
    std::string_view name;  // the record's bytes
    std::string_view csv;   // the CSV field
    std::string_view json;  // the JSON string
  };
  const Case kCases[] = {
      {"Night Owl", "Night Owl", "\"Night Owl\""},
      {"", "", "\"\""},
      {"Smith, John", "\"Smith, John\"", "\"Smith, John\""},
      {"The \"Doc\"", "\"The \"\"Doc\"\"\"", "\"The \\\"Doc\\\"\""},
      {"\"", "\"\"\"\"", "\"\\\"\""},
      {"C:\\BBS\\", "C:\\BBS\\", "\"C:\\\\BBS\\\\\""},
      // CR LF and tab are their glyphs, never a line break: nothing to quote.
      {"two\r\nlines", "two\xE2\x99\xAA\xE2\x97\x99lines", "\"two\xE2\x99\xAA\xE2\x97\x99lines\""},
      {"a\tb",
       "a\xE2\x97\x8B"
       "b",
       "\"a\xE2\x97\x8B"
       "b\""},
      {"x\xFFy", "x\xC2\xA0y", "\"x\xC2\xA0y\""},
      {"caf\x82", "caf\xC3\xA9", "\"caf\xC3\xA9\""},
      // A terminal's escape sequence and a bell are shown, never sent; a zero byte is a blank.
      {"\x1B[2J\x07", "\xE2\x86\x90[2J\xE2\x80\xA2", "\"\xE2\x86\x90[2J\xE2\x80\xA2\""},
      {std::string_view("a\0b", 3), "a b", "\"a b\""},
      {"\x7F", "\xE2\x8C\x82", "\"\xE2\x8C\x82\""},
      // The host's display codes are a listing's text like any other.
      {"@CLS@@X0F", "@CLS@@X0F", "\"@CLS@@X0F\""},
      {"\"Quoted\", \r\n", "\"\"\"Quoted\"\", \xE2\x99\xAA\xE2\x97\x99\"",
       "\"\\\"Quoted\\\", \xE2\x99\xAA\xE2\x97\x99\""},
  };
  const ListingLayout csv{ListingForm::kCsv, 6};
  const ListingLayout json{ListingForm::kJson, 6};
  for (const Case& c : kCases) {
    const CallerRecord call = CallNamed(std::string(c.name));
    EXPECT_EQ(ListingLine(csv, 7, call, true),
              "7," + std::string(c.csv) + ",Harbor City,03/14/96,21:03:10,22:33:10,61,0:01:01\r\n")
        << c.name;
    EXPECT_EQ(ListingLine(json, 7, call, true),
              "\n  {\"record_number\": 7, \"name\": " + std::string(c.json) +
                  ", \"location\": \"Harbor City\", \"date\": \"03/14/96\", \"logon\": "
                  "\"21:03:10\", \"logoff\": \"22:33:10\", \"seconds_online\": 61, "
                  "\"time_online\": \"0:01:01\"}")
        << c.name;
  }
}

TEST(CallsListing, ShowsSecondsAsHoursMinutesSeconds) {
  struct Case {
    std::int32_t seconds;
    std::string_view shown;
  };
  const Case kCases[] = {
      {0, "0:00:00"},
      {59, "0:00:59"},
      {60, "0:01:00"},
      {3599, "0:59:59"},
      {3600, "1:00:00"},
      {36000, "10:00:00"},
      {359999, "99:59:59"},
      {360000, "100:00:00"},
      {std::numeric_limits<std::int32_t>::max(), "596523:14:07"},
      // A negative time is damage or the host's oddity: shown as it is, signed, never wrapped.
      {-1, "-0:00:01"},
      {-3600, "-1:00:00"},
      {-360000, "-100:00:00"},
      {std::numeric_limits<std::int32_t>::min(), "-596523:14:08"},
  };
  for (const Case& c : kCases) EXPECT_EQ(HoursMinutesSeconds(c.seconds), c.shown) << c.seconds;
}

// Every line of the table has its columns where the header has them, whatever the bytes of the
// names: glyphs of two and three bytes take one column each, as blanks do.
TEST(CallsListing, TableColumnsLineUpWhateverTheText) {
  const ListingLayout layout = LayoutFor(ListingForm::kTable, 40);
  const std::string head = ListingHead(layout);
  EXPECT_EQ(head,
            "Record  Name                            Location                        Date      "
            "Logon     Logoff    Seconds     Online\n");
  const std::string names[] = {"Bob", "caf\x82 \x03\x0D\x0A", std::string(30, '\xC4'),
                               std::string(30, 'x')};
  for (const std::string& name : names) {
    const std::string line = ListingLine(layout, 39, CallNamed(name), false);
    EXPECT_EQ(Columns(line), Columns(head)) << line;
    EXPECT_EQ(line.find('\r'), std::string::npos);
    EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
    EXPECT_TRUE(line.ends_with("       61    0:01:01\n")) << line;
  }
  // The record numbers are as wide as the file's last one needs.
  EXPECT_EQ(LayoutFor(ListingForm::kTable, 0).number_width, 6u);
  EXPECT_EQ(LayoutFor(ListingForm::kTable, 1'000'000).number_width, 6u);
  EXPECT_EQ(LayoutFor(ListingForm::kTable, 1'000'001).number_width, 7u);
  EXPECT_TRUE(ListingLine(LayoutFor(ListingForm::kTable, 10'000'000), 5, CallNamed("A"), true)
                  .starts_with("      5  A  "));
}

// Head, lines and tail make one CSV file and one JSON array, an empty one included.
TEST(CallsListing, HeadLinesAndTailMakeWholeDocuments) {
  const CallerRecord a = CallNamed("A");
  const CallerRecord b = CallNamed("B");
  const ListingLayout json{ListingForm::kJson, 6};
  EXPECT_EQ(ListingHead(json) + ListingTail(json, false), "[]\n");
  const std::string two = ListingHead(json) + ListingLine(json, 0, a, true) +
                          ListingLine(json, 1, b, false) + ListingTail(json, true);
  EXPECT_TRUE(two.starts_with("[\n  {\"record_number\": 0, \"name\": \"A\"")) << two;
  EXPECT_NE(two.find("\"0:01:01\"},\n  {\"record_number\": 1, \"name\": \"B\""), std::string::npos)
      << two;
  EXPECT_TRUE(two.ends_with("\"0:01:01\"}\n]\n")) << two;

  const ListingLayout csv{ListingForm::kCsv, 6};
  EXPECT_EQ(ListingHead(csv),
            "record_number,name,location,date,logon,logoff,seconds_online,time_online\r\n");
  EXPECT_EQ(ListingTail(csv, true), "");
}

}  // namespace
}  // namespace longstays::calls
