// longstays-calls's command line, read as a Unix filter's is:
//
//   longstays-calls [--csv | --json] [--ranked | --by-caller] [SELECTION] [--] [FILE]
//   longstays-calls --xlsx WORKBOOK [--ranked] [SELECTION] [--] [FILE]
//   longstays-calls --records [SELECTION] [--] [FILE]
//   longstays-calls --add-to HISTORY [--] [FILE]
//   longstays-calls -h | --help | --version
//
// where SELECTION is any of --exclude NAME (again for more), --since DATE, --until DATE (DATE as
// YYYY-MM-DD, a day that exists, --since not after --until) and --days N (1 to 100000, with
// neither of the other two). An option's value is the next word or follows "=" (--days=7).
// --add-to takes no other option: the history holds every call, whoever made it and whenever.
//
// Options come in any order around the file; "--" ends them, so that a file may be named
// "--csv". Without a file the calls are the current folder's lastcall.dat. --help and --version
// act when met, as does a wrong word: the first of them from the left decides. A second form is
// such a wrong word where it is met; the other options that cannot go together are refused once
// every word is read.
#pragma once

#include <cstdint>
#include <optional>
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
  std::optional<std::int32_t> since;       // --since: the first day kept (days from 1970-01-01)
  std::optional<std::int32_t> until;       // --until: the last day kept
  std::int32_t days = 0;                   // --days: the last so many days, today's included
  std::string_view add_to;                 // --add-to: the history the calls are added to
  std::string error;                       // kWrongUse: what is wrong, naming the word at fault
};

/// The command line `args` (the words after the program's name) read. Views `args`, which must
/// outlive the result.
CallsCommand ReadCallsCommandLine(std::span<const std::string_view> args);

}  // namespace longstays::calls
