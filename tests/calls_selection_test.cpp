// Tests of the calls a listing keeps: the record's date read, the days' numbers, the names folded.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "calls/selection.h"
#include "text/cp437.h"

namespace longstays::calls {
namespace {

TEST(CallsSelection, DaysAreNumberedFrom1970) {
  struct Case {
    int year, month, day;
    std::optional<DayNumber> number;
  };
  const Case kCases[] = {
      {1970, 1, 1, 0},
      {1969, 12, 31, -1},
      {1970, 3, 1, 59},
      {1996, 2, 29, 9555},
      {1996, 3, 14, 9569},
      {2000, 2, 29, 11016},
      {2000, 3, 1, 11017},
      {2079, 12, 31, 40176},
      {1980, 1, 1, 3652},
      {1900, 2, 29, std::nullopt},
      {1997, 2, 29, std::nullopt},
      {2000, 13, 1, std::nullopt},
      {2000, 0, 1, std::nullopt},
      {2000, 4, 31, std::nullopt},
      {2000, 1, 0, std::nullopt},
      {0, 1, 1, std::nullopt},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(DayOf(c.year, c.month, c.day), c.number) << c.year << "-" << c.month << "-" << c.day;
  }
}

// The forms hosts write their dates in, and what is no date: one table for both reads.
TEST(CallsSelection, ReadsTheDatesHostsWrite) {
  const std::optional<DayNumber> none;
  const DayNumber march_14_1996 = *DayOf(1996, 3, 14);
  struct Case {
    std::string_view text;
    std::optional<DayNumber> record;        // as a record's date
    std::optional<DayNumber> command_line;  // as --since's DATE
  };
  const Case kCases[] = {
      {"03/14/96", march_14_1996, none},
      {"03-14-96", march_14_1996, none},
      {"3/14/96", march_14_1996, none},
      {"3-4-96", DayOf(1996, 3, 4), none},
      {"03/14/1996", none, none},  // ten characters: no record holds it
      {"3/4/1996", DayOf(1996, 3, 4), none},
      // The pivot: 80 to 99 are 1980 to 1999, 00 to 79 are 2000 to 2079.
      {"12/31/79", DayOf(2079, 12, 31), none},
      {"01/01/80", DayOf(1980, 1, 1), none},
      {"02/29/00", DayOf(2000, 2, 29), none},
      {"02/29/99", none, none},
      {"13/01/96", none, none},
      {"00/10/96", none, none},
      {"03/14-96", none, none},  // two separators
      {"03.14.96", none, none},
      {"03/14/9", none, none},
      {"03/14/961", none, none},
      {"003/14/96", none, none},
      {" 3/14/96", none, none},
      {"03/14/96 ", none, none},
      {"", none, none},
      {std::string_view("\0\0\0", 3), none, none},
      {"1996-03-14", none, march_14_1996},
      {"2000-02-29", none, DayOf(2000, 2, 29)},
      {"1970-01-01", none, 0},
      {"1999-02-29", none, none},
      {"1996-3-14", none, none},
      {"1996-03-14x", none, none},
      {"1996/03/14", none, none},
      {"+996-03-14", none, none},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(ReadRecordDate(c.text), c.record) << "record '" << c.text << "'";
    EXPECT_EQ(ReadCommandLineDate(c.text), c.command_line) << "command line '" << c.text << "'";
  }
}

// A name typed as the listing shows it (UTF-8) is the host's code page 437 bytes; one that is not
// UTF-8, or holds a character no byte shows, folds to nothing.
TEST(CallsSelection, FoldsANameAsTheListingShowsIt) {
  struct Case {
    std::string_view typed;
    std::optional<std::string> folded;
  };
  const Case kCases[] = {
      {"Night Owl", "Night Owl"},
      {"M\xC3\xBCller", "M\x81ller"},          // Müller
      {"\xC3\x87\xC3\xA9sar", "\x80\x82sar"},  // Çésar
      {"\xE2\x98\xBA", "\x01"},                // ☺, the PC's glyph of 0x01
      {"a\xE2\x97\x8B"
       "b",
       "a\x09"
       "b"},                               // the listing's circle for a tab
      {"\xC2\xA0", "\xFF"},                // the no-break space
      {" ", " "},                          // a blank is 0x20, not the zero byte
      {"M\x81ller", std::nullopt},         // the raw bytes are no UTF-8
      {"\xE2\x82\xAC", std::nullopt},      // the euro sign: no byte shows it
      {"\xC3", std::nullopt},              // cut short
      {"\xF0\x9F\x98\x80", std::nullopt},  // outside the code page
  };
  for (const Case& c : kCases) EXPECT_EQ(FoldToCp437(c.typed), c.folded) << c.typed;
  // Every byte's glyph folds back to the byte, but the zero byte, whose blank is 0x20's.
  for (int byte = 1; byte < 256; ++byte) {
    const auto b = static_cast<unsigned char>(byte);
    EXPECT_EQ(FoldToCp437(Cp437Glyph(b)), std::string(1, static_cast<char>(b))) << byte;
  }
}

CallerRecordView CallOf(std::string_view name, std::string_view date) {
  return {name, "", date, "", "", 60};
}

TEST(CallsSelection, KeepsTheCallsOfTheWindowAndNotTheExcluded) {
  CallsCommand week;
  week.days = 7;
  const std::vector<std::string_view> excluded = {"M\xC3\xBCller", "sysop"};
  week.excluded = excluded;
  const DayNumber today = *DayOf(2027, 1, 4);
  Selection selection = SelectionOf(week, today);
  struct Case {
    CallerRecordView call;
    Kept kept;
  };
  const Case kCases[] = {
      {CallOf("Wren", "01/04/27"), Kept::kKept},
      {CallOf("Wren", "12/29/26"), Kept::kKept},  // the seventh day back, today's the first
      {CallOf("Wren", "12/28/26"), Kept::kLeftOut},
      {CallOf("Wren", "01/05/27"), Kept::kLeftOut},
      {CallOf("Wren", "yesterday"), Kept::kDateUnread},
      {CallOf("SYSOP", "01/04/27"), Kept::kLeftOut},
      {CallOf("SYSOP", "??"), Kept::kLeftOut},  // excluded whatever its date
      {CallOf("m\x81LLER", "01/04/27"), Kept::kLeftOut},
      {CallOf("M\xC3\xBCller", "01/04/27"), Kept::kLeftOut},
      {CallOf("M\x9Aller", "01/04/27"), Kept::kKept},  // Ü is no ü: only ASCII case is ignored
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(Keeps(selection, c.call), c.kept) << c.call.name << " " << c.call.date;
  }

  // Without a window no date is read; with only one end, the other is open.
  CallsCommand all;
  Selection every = SelectionOf(all, today);
  EXPECT_EQ(Keeps(every, CallOf("Wren", "??")), Kept::kKept);
  CallsCommand since;
  since.since = DayOf(1996, 3, 15);
  Selection from = SelectionOf(since, today);
  EXPECT_EQ(Keeps(from, CallOf("Wren", "03/14/96")), Kept::kLeftOut);
  EXPECT_EQ(Keeps(from, CallOf("Wren", "03/15/96")), Kept::kKept);
  EXPECT_EQ(Keeps(from, CallOf("Wren", "12/31/79")), Kept::kKept);
}

}  // namespace
}  // namespace longstays::calls
