// longstays-calls's command line, read as a Unix filter's is:
//
//   longstays-calls [--csv | --json] [--ranked | --by-caller] [--exclude NAME]... [--] [FILE]
//   longstays-calls --xlsx WORKBOOK [--ranked] [--exclude NAME]... [--] [FILE]
//   longstays-calls --records [--exclude NAME]... [--] [FILE]
//   longstays-calls -h | --help | --version
//
// Options come in any order around the file; "--" ends them, so that a file may be named
// "--csv". Without a file the calls are the current folder's lastcall.dat. --help and --version
// act when met, as does a wrong word: the first of them from the left decides. A second form is
// such a wrong word where it is met; the other options that cannot go together are refused once
// every word is read.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace longstays::calls {

enum class CallsAction { kList, kHelp, kVersion, kWrongUse };
enum class ListingForm { kTable, kCsv, kJson, kXlsx };

struct CallsCommand {
  CallsAction action = CallsAction::kList;
  ListingForm form = ListingForm::kTable;
  bool ranked = false;                     // in the bulletin's order rather than the file's
  bool by_caller = false;                  // a line a caller, ranked by the caller's total time
  bool records = false;                    // the kept records' bytes, as a lastcall.dat
  std::vector<std::string_view> excluded;  // callers' names whose calls are left out
  std::string_view file;                   // kList: the file to list; empty for lastcall.dat
  std::string_view workbook;               // kXlsx: the spreadsheet file to write
  std::string error;                       // kWrongUse: what is wrong, naming the word at fault
};

/// The command line `args` (the words after the program's name) read. Views `args`, which must
/// outlive the result.
CallsCommand ReadCallsCommandLine(std::span<const std::string_view> args);

}  // namespace longstays::calls
