// Tests of longstays-calls' command line.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "calls/command_line.h"

namespace longstays::calls {
namespace {

// Turns a parsed command into one line of text, so that the table in the test below can state a
// whole expected result as a string. The test hands lists of words to ReadCallsCommandLine, passes
// the command it returns through here and compares the two texts. Fields left at their defaults
// add nothing, apart from the form and the file, so a row shows just what its words changed. The
// wording and the blanks are part of the comparison: a change here must be carried into the rows.
std::string Describe(const CallsCommand& command) {
  switch (command.action) {
    case CallsAction::kHelp:
      return "help";
    case CallsAction::kVersion:
      return "version";
    case CallsAction::kWrongUse:
      return "wrong: " + command.error;
    // Listing, --records and --add-to all come this way; what tells them apart is the command's
    // fields, read below, not its action.
    case CallsAction::kList:
      break;
  }
  // Indexed by the value of command.form, so the names must stand in the order of the enumerators;
  // a form added there needs its name here, or the index runs past the end.
  constexpr std::string_view kForms[] = {"table", "csv", "json", "xlsx"};
  const std::string workbook =
      command.workbook.empty() ? "" : " to '" + std::string(command.workbook) + "'";
  // Names keep the order they were given in, and each brings its own trailing blank, so two of
  // them read "not 'Sysop' not 'night owl' " and none leaves no gap.
  std::string excluded;
  for (const std::string_view name : command.excluded) {
    excluded += "not '" + std::string(name) + "' ";
  }
  // The two dates are tested for being set, not for their value: day 0 is 1970-01-01 and must show
  // as "since 0", and earlier days are negative. For days, 0 does mean no window, which is why the
  // command line refuses "--days 0".
  std::string window;
  if (command.since) window += "since " + std::to_string(*command.since) + " ";
  if (command.until) window += "until " + std::to_string(*command.until) + " ";
  if (command.days > 0) window += "days " + std::to_string(command.days) + " ";
  // Returns before the form, the names and the window are put in, so they would not show beside
  // add_to. That they are refused together is checked by the rows that expect a "wrong:" text.
  if (!command.add_to.empty()) {
    return "add " +
           (command.file.empty() ? "lastcall.dat" : "'" + std::string(command.file) + "'") +
           " to '" + std::string(command.add_to) + "'";
  }
  // A name that was given stands in quotes and the default does not, so a typed 'lastcall.dat'
  // differs from no file at all. "records" has no blank of its own because the one after the
  // workbook follows it: "records" + " " + "not 'Sysop' " + "lastcall.dat". The order of the parts
  // is fixed here, whatever the order of the words.
  return std::string(command.records ? "records" : "list ") +
         (command.records ? "" : std::string(kForms[static_cast<int>(command.form)])) + workbook +
         (command.ranked ? " ranked " : " ") + (command.by_caller ? "by caller " : "") + excluded +
         window + (command.file.empty() ? "lastcall.dat" : "'" + std::string(command.file) + "'");
}

// Words are read from left to right and the first help, version or unknown option settles the
// result: "--help --bogus" is help, "--bogus --help" is wrong. Repeating a form, or a file option
// with the same file, is accepted; a second, different file is not.
TEST(CallsCommandLine, ReadsTheWordsAsAUnixFilterDoes) {
  struct Case {
    std::vector<std::string_view> args;
    std::string_view command;
  };
  // Where two forms conflict, the message names the later one first; other pairs, such as --days
  // with --since, have one wording for both orders. The day numbers can be worked out by hand:
  // 2000-03-01 is 30 * 365 = 10950, plus 7 leap days from 1972 to 1996, plus 31 + 29 for January
  // and February, which gives 11017.
  const Case kCases[] = {
      {{}, "list table lastcall.dat"},
      {{"calls.dat"}, "list table 'calls.dat'"},
      {{"--csv"}, "list csv lastcall.dat"},
      {{"--ranked", "--json", "f"}, "list json ranked 'f'"},
      {{"f", "--ranked", "--csv", "--csv"}, "list csv ranked 'f'"},
      {{"--", "--csv"}, "list table '--csv'"},
      {{"-"}, "list table '-'"},
      {{"-h"}, "help"},
      {{"f", "--help", "--bogus"}, "help"},
      {{"--version", "--bogus"}, "version"},
      {{"--bogus", "--help"}, "wrong: unknown option '--bogus'"},
      {{"--csv", "--json"}, "wrong: option '--json' conflicts with '--csv'"},
      {{"--json", "--csv"}, "wrong: option '--csv' conflicts with '--json'"},
      {{"--rank"}, "wrong: unknown option '--rank'"},
      {{"-r"}, "wrong: unknown option '-r'"},
      {{"a", "b"}, "wrong: unexpected argument 'b'"},
      {{""}, "wrong: an empty file name"},
      // The workbook's file is the word after --xlsx, even one that looks like an option.
      {{"--xlsx", "calls.xlsx"}, "list xlsx to 'calls.xlsx' lastcall.dat"},
      {{"f", "--xlsx", "--ranked", "--xlsx", "--ranked"}, "list xlsx to '--ranked' 'f'"},
      {{"--ranked", "--xlsx", "b.xlsx", "--", "--xlsx"}, "list xlsx to 'b.xlsx' ranked '--xlsx'"},
      {{"--xlsx"}, "wrong: option '--xlsx' needs the name of the workbook's file"},
      {{"--xlsx", ""}, "wrong: option '--xlsx' needs the name of the workbook's file"},
      {{"--xlsx", "-"}, "wrong: option '--xlsx' needs the name of the workbook's file"},
      {{"--xlsx", "a", "--xlsx", "b"}, "wrong: option '--xlsx' given two files"},
      {{"--xlsx", "a", "--csv"}, "wrong: option '--csv' conflicts with '--xlsx'"},
      {{"--json", "--xlsx", "a"}, "wrong: option '--xlsx' conflicts with '--json'"},
      {{"--exclude", "Sysop", "--exclude=night owl", "f"},
       "list table not 'Sysop' not 'night owl' 'f'"},
      {{"--exclude", "--csv"}, "list table not '--csv' lastcall.dat"},
      {{"--by-caller", "--json", "--exclude", "A"}, "list json by caller not 'A' lastcall.dat"},
      {{"--records", "--exclude", "Sysop"}, "records not 'Sysop' lastcall.dat"},
      {{"--exclude"}, "wrong: option '--exclude' needs a caller's name"},
      {{"--exclude="}, "wrong: option '--exclude' needs a caller's name"},
      {{"--exclude", ""}, "wrong: option '--exclude' needs a caller's name"},
      {{"--excluded", "A"}, "wrong: unknown option '--excluded'"},
      {{"--ranked", "--by-caller"}, "wrong: option '--by-caller' conflicts with '--ranked'"},
      {{"--records", "--csv"}, "wrong: option '--records' conflicts with '--csv'"},
      {{"--ranked", "--records"}, "wrong: option '--records' conflicts with '--ranked'"},
      {{"--records", "--by-caller"}, "wrong: option '--records' conflicts with '--by-caller'"},
      {{"--records", "--bogus"}, "wrong: unknown option '--bogus'"},
      // The workbook takes the calls kept, in either order; it has no columns for the list by
      // caller, and the records are a lastcall.dat of their own.
      {{"--exclude", "Sysop", "--xlsx", "c.xlsx", "--ranked"},
       "list xlsx to 'c.xlsx' ranked not 'Sysop' lastcall.dat"},
      {{"--xlsx", "c.xlsx", "--by-caller"}, "wrong: option '--by-caller' conflicts with '--xlsx'"},
      {{"--by-caller", "--xlsx", "c.xlsx"}, "wrong: option '--by-caller' conflicts with '--xlsx'"},
      {{"--records", "--xlsx", "c.xlsx"}, "wrong: option '--records' conflicts with '--xlsx'"},
      {{"--xlsx", "c.xlsx", "--records"}, "wrong: option '--records' conflicts with '--xlsx'"},
      // The windows of days: DATE as YYYY-MM-DD (days from 1970-01-01), a day that exists.
      {{"--since", "1970-01-02", "--until=2000-03-01"},
       "list table since 1 until 11017 lastcall.dat"},
      {{"--since=1969-12-31", "--records"}, "records since -1 lastcall.dat"},
      {{"--until", "1996-02-29", "--by-caller", "--csv"},
       "list csv by caller until 9555 lastcall.dat"},
      {{"--days", "7", "--xlsx", "w.xlsx", "--exclude", "Sysop"},
       "list xlsx to 'w.xlsx' not 'Sysop' days 7 lastcall.dat"},
      {{"--days=100000", "--ranked"}, "list table ranked days 100000 lastcall.dat"},
      {{"--since", "1970-01-01", "--until", "1970-01-01"},
       "list table since 0 until 0 lastcall.dat"},
      {{"--since"}, "wrong: option '--since' needs a date, as YYYY-MM-DD"},
      {{"--until="}, "wrong: option '--until' needs a date, as YYYY-MM-DD"},
      {{"--since", "1997-02-29"},
       "wrong: option '--since' needs a date, as YYYY-MM-DD: '1997-02-29'"},
      {{"--since", "96-03-14"}, "wrong: option '--since' needs a date, as YYYY-MM-DD: '96-03-14'"},
      {{"--until", "1996-3-14"},
       "wrong: option '--until' needs a date, as YYYY-MM-DD: '1996-3-14'"},
      {{"--since", "2000-01-02", "--until", "2000-01-01"},
       "wrong: option '--since' names a later day than '--until'"},
      {{"--days", "0"}, "wrong: option '--days' needs a number of days from 1 to 100000: '0'"},
      {{"--days", "100001"},
       "wrong: option '--days' needs a number of days from 1 to 100000: '100001'"},
      {{"--days", "7x"}, "wrong: option '--days' needs a number of days from 1 to 100000: '7x'"},
      {{"--days", "-1"}, "wrong: option '--days' needs a number of days from 1 to 100000: '-1'"},
      {{"--days"}, "wrong: option '--days' needs a number of days from 1 to 100000"},
      {{"--days", "7", "--since", "2000-01-01"}, "wrong: option '--days' conflicts with '--since'"},
      {{"--until", "2000-01-01", "--days", "7"}, "wrong: option '--days' conflicts with '--until'"},
      {{"--sinceday", "2000-01-01"}, "wrong: unknown option '--sinceday'"},
      // The history takes every call: nothing selected, nothing listed beside it.
      {{"--add-to", "history.dat"}, "add lastcall.dat to 'history.dat'"},
      {{"--add-to=h", "--", "--calls"}, "add '--calls' to 'h'"},
      {{"--add-to", "h", "--add-to", "h"}, "add lastcall.dat to 'h'"},
      {{"--add-to", "a", "--add-to", "b"}, "wrong: option '--add-to' given two files"},
      {{"--add-to"}, "wrong: option '--add-to' needs the history's file"},
      {{"--add-to", "-"}, "wrong: option '--add-to' needs the history's file"},
      {{"--add-to", "h", "--exclude", "Sysop"},
       "wrong: option '--add-to' conflicts with '--exclude'"},
      {{"--days", "7", "--add-to", "h"}, "wrong: option '--add-to' conflicts with '--days'"},
      {{"--add-to", "h", "--records"}, "wrong: option '--add-to' conflicts with '--records'"},
      {{"--csv", "--add-to", "h"}, "wrong: option '--add-to' conflicts with '--csv'"},
  };
  for (const Case& c : kCases) {
    // Printed when a row fails, as the expected text alone does not tell which words were read.
    // The quotes make an empty word visible: "--xlsx" with an empty name shows as '--xlsx' ''.
    std::string words;
    for (const std::string_view arg : c.args) words += " '" + std::string(arg) + "'";
    // EXPECT rather than ASSERT, so one failing row does not hide the rows after it.
    EXPECT_EQ(Describe(ReadCallsCommandLine(c.args)), c.command) << words;
  }
}

}  // namespace
}  // namespace longstays::calls
