// longstays-calls: lists the calls of the host's lastcall.dat, the file a run ranks.
//
// Exit status: 0 listed, 1 the file could not be read, is damaged or the listing not written,
// 2 a wrong command line.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "calls/command_line.h"
#include "calls/list_calls.h"
#include "calls/workbook.h"
#ifndef _WIN32
#include "platform/hand_off.h"
#endif
#include "host/last_callers.h"
#include "platform/file.h"
#include "platform/process.h"
#include "version.h"

namespace {

using longstays::calls::CallsAction;

constexpr std::string_view kUsage =
    "usage: longstays-calls [--csv | --json | --xlsx WORKBOOK] [--ranked] [--] [FILE]\n";

constexpr std::string_view kHelpHead =
    "\n"
    "Lists the calls of the host's file of recent calls, FILE or else lastcall.dat in the\n"
    "current folder (either name found ignoring case, as the host does), one a line: record\n"
    "number, name, location, date, logon, logoff, seconds online and the same as h:mm:ss.\n"
    "The text is shown as the host shows it, code page 437 as UTF-8. The file is only read.\n"
    "\n"
    "  (no option)  an aligned table for a terminal\n"
    "  --csv        CSV (RFC 4180) with a header line\n"
    "  --json       one JSON array of objects\n";

#ifdef LONGSTAYS_XLSX_HELPER
// The main package's program hands --xlsx to the one of its own package, which writes it.
constexpr std::string_view kHelpHandedWorkbook =
    "  --xlsx WORKBOOK  a spreadsheet file: written by the package " LONGSTAYS_XLSX_PACKAGE "\n";
#else
// A build without libxlsxwriter says so where the option would be.
constexpr std::string_view kHelpWorkbook =
    "  --xlsx WORKBOOK  a spreadsheet file, replaced whole: texts as text, times as durations\n";
constexpr std::string_view kHelpNoWorkbook =
    "  --xlsx WORKBOOK  not in this build: it was built without libxlsxwriter\n";
#endif

constexpr std::string_view kHelpTail =
    "  --ranked     in the bulletin's order: longest first, equal times the later call first\n"
    "  -h, --help   this text\n"
    "  --version    the version\n"
    "  --           the end of the options\n";

void WriteTo(std::FILE* file, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), file);
}

// The last write can land in the buffer while the flush fails (a full disk, a closed pipe), so
// the output counts as written only once it is closed without error.
bool WriteStdout(std::string_view text) {
  const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
  return std::fclose(stdout) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
  longstays::FillMissingStandardFiles();
  longstays::FailDriveErrorsWithoutPrompt();
#ifdef _WIN32
  // The same bytes as on Linux: CSV's CR LF stays CR LF, the other forms' LF stays LF.
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const longstays::calls::CallsCommand command = longstays::calls::ReadCallsCommandLine(args);
  switch (command.action) {
    case CallsAction::kHelp:
      return WriteStdout(std::string(kUsage) + std::string(kHelpHead) +
#ifdef LONGSTAYS_XLSX_HELPER
                         std::string(kHelpHandedWorkbook) +
#else
                         std::string(longstays::calls::CanWriteWorkbooks() ? kHelpWorkbook
                                                                           : kHelpNoWorkbook) +
#endif
                         std::string(kHelpTail))
                 ? 0
                 : 1;
    case CallsAction::kVersion:
      return WriteStdout("longstays-calls (longstays) " LONGSTAYS_VERSION "\n") ? 0 : 1;
    case CallsAction::kWrongUse:
      WriteTo(stderr, "longstays-calls: " + command.error + "\n");
      WriteTo(stderr, kUsage);
      return 2;
    case CallsAction::kList:
      break;
  }
#ifdef LONGSTAYS_XLSX_HELPER
  if (command.form == longstays::calls::ListingForm::kXlsx) {
    const longstays::HandOffFailure failure = longstays::HandOff(LONGSTAYS_XLSX_HELPER, argv);
    if (failure.missing) {
      WriteTo(stderr, "longstays-calls: --xlsx needs the package " LONGSTAYS_XLSX_PACKAGE
                      ", which is not installed (" +
                          failure.helper +
                          " is missing): apt install " LONGSTAYS_XLSX_PACKAGE "\n");
      return 2;
    }
    WriteTo(stderr,
            "longstays-calls: cannot run " +
                (failure.helper.empty() ? std::string(LONGSTAYS_XLSX_HELPER) : failure.helper) +
                ": " + std::strerror(failure.error) + "\n");
    return 1;
  }
#endif
  if (command.form == longstays::calls::ListingForm::kXlsx &&
      !longstays::calls::CanWriteWorkbooks()) {
    WriteTo(stderr,
            "longstays-calls: option '--xlsx' is not in this build: it was built without "
            "libxlsxwriter\n");
    return 2;
  }

  const std::string path = longstays::FindNameIgnoringCase(
      command.file.empty() ? std::string(longstays::kLastCallersName) : std::string(command.file));
  int status = longstays::calls::ListCalls(path, command, stdout, stderr);
  if (std::fclose(stdout) != 0 && status == 0) {
    WriteTo(stderr, std::string("longstays-calls: cannot write the listing: ") +
                        std::strerror(errno) + "\n");
    status = 1;
  }
  return status;
}
