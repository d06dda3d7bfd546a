// Tests of longstays-calls' command line.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "calls/command_line.h"

namespace longstays::calls {
namespace {

std::string Describe(const CallsCommand& command) {
  switch (command.action) {
    case CallsAction::kHelp:
      return "help";
    case CallsAction::kVersion:
      return "version";
    case CallsAction::kWrongUse:
      return "wrong: " + command.error;
    case CallsAction::kList:
      break;
  }
  constexpr std::string_view kForms[] = {"table", "csv", "json", "xlsx"};
  const std::string workbook =
      command.workbook.empty() ? "" : " to '" + std::string(command.workbook) + "'";
  return "list " + std::string(kForms[static_cast<int>(command.form)]) + workbook +
         (command.ranked ? " ranked " : " ") +
         (command.file.empty() ? "lastcall.dat" : "'" + std::string(command.file) + "'");
}

TEST(CallsCommandLine, ReadsTheWordsAsAUnixFilterDoes) {
  struct Case {
    std::vector<std::string_view> args;
    std::string_view command;
  };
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
  };
  for (const Case& c : kCases) {
    std::string words;
    for (const std::string_view arg : c.args) words += " '" + std::string(arg) + "'";
    EXPECT_EQ(Describe(ReadCallsCommandLine(c.args)), c.command) << words;
  }
}

}  // namespace
}  // namespace longstays::calls
