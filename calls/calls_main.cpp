// longstays-calls: lists the calls of the host's lastcall.dat, the file a run ranks.
//
// Exit status: 0 listed, 1 the file could not be read, is damaged or the listing not written
// (standard output or error, or the workbook, refused as one of the host's files or the listed
// file among them), 2 a wrong command line.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "calls/command_line.h"
#include "calls/history.h"
#include "calls/list_calls.h"
#include "calls/workbook.h"
#ifndef _WIN32
#include "platform/hand_off.h"
#include "text/helper_message.h"
#endif
#include "host/host_files.h"
#include "host/last_callers.h"
#include "platform/file.h"
#include "platform/process.h"
#include "version.h"

namespace {

using longstays::calls::CallsAction;

constexpr std::string_view kUsage =
    "usage: longstays-calls [--csv | --json] [--ranked | --by-caller] [SELECTION] [--] [FILE]\n"
    "       longstays-calls --xlsx WORKBOOK [--ranked] [SELECTION] [--] [FILE]\n"
    "       longstays-calls --records [SELECTION] [--] [FILE] > lastcall.dat\n"
    "       longstays-calls --add-to HISTORY [--] [FILE]\n"
    "SELECTION: [--exclude NAME]... [--since DATE] [--until DATE] [--days N]\n";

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
    "  --by-caller  a line a caller: calls, total and longest time, the longest total first\n"
    "  --exclude NAME\n"
    "               leave out the calls of NAME (ASCII case ignored); may be given again\n"
    "  --since DATE, --until DATE\n"
    "               only the calls of the days from or up to DATE (YYYY-MM-DD, included)\n"
    "  --days N     only the calls of the last N days, today's included (local date)\n"
    "  --records    the kept calls' records unchanged, a lastcall.dat, never to a terminal\n"
    "  --add-to HISTORY\n"
    "               add the calls that HISTORY does not hold yet to its end, listing nothing\n"
    "  -h, --help   this text\n"
    "  --version    the version\n"
    "  --           the end of the options\n";

void WriteTo(std::FILE* file, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), file);
}

void SayCannotWrite(std::string_view what, int error) {
  WriteTo(stderr, "longstays-calls: cannot write " + std::string(what) + ": " +
                      std::strerror(error) + "\n");
}

// The last write can land in the buffer while the flush fails (a full disk), so the output
// counts as written only once it is flushed and closed without error: 0, else 1 after a message
// naming `what`. A reader that went away (a closed pipe: head, a pager quit) took what it wanted:
// 0 too, quietly, as a listing ends. `written` tells whether the writes before went out, `error`
// why not.
int EndStdout(bool written, int error, std::string_view what) {
  if (written && std::fflush(stdout) != 0) {
    written = false;
    error = errno;
  }
  // Asked before the close, while the pipe is there to ask, and after it for the close's own.
  bool reader_gone = !written && longstays::calls::ReaderGone(error);
  if (std::fclose(stdout) != 0 && written) {
    written = false;
    reader_gone = longstays::calls::ReaderGone(errno);
    error = errno;
  }
  if (written || reader_gone) return 0;
  SayCannotWrite(what, error);
  return 1;
}

int WriteStdout(std::string_view text, std::string_view what) {
  const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
  return EndStdout(written, errno, what);
}

// Help, the version or a wrong command line, answered with the status; -1 for a listing (and for
// help or the version with no standard output to give them on, which is refused after).
int Answer(const longstays::calls::CallsCommand& command, bool no_stdout) {
  switch (command.action) {
    case CallsAction::kHelp:
      if (no_stdout) return -1;
      return WriteStdout(std::string(kUsage) + std::string(kHelpHead) +
#ifdef LONGSTAYS_XLSX_HELPER
                             std::string(kHelpHandedWorkbook) +
#else
                             std::string(longstays::calls::CanWriteWorkbooks() ? kHelpWorkbook
                                                                               : kHelpNoWorkbook) +
#endif
                             std::string(kHelpTail),
                         "the help");
    case CallsAction::kVersion:
      if (no_stdout) return -1;
      return WriteStdout("longstays-calls (longstays) " LONGSTAYS_VERSION "\n", "the version");
    case CallsAction::kWrongUse:
      WriteTo(stderr, "longstays-calls: " + command.error + "\n");
      WriteTo(stderr, kUsage);
      return 2;
    case CallsAction::kList:
      break;
  }
  return -1;
}

// What this build or this run's output cannot do for `command`, refused with the status; a
// workbook of the helper's package handed over. -1 when the listing goes on.
int RefuseOrHandOver(const longstays::calls::CallsCommand& command, bool no_stdout,
                     [[maybe_unused]] char** argv) {
  // The workbook and the history are files of their own: a run without a standard output still
  // writes them whole.
  if (no_stdout && command.add_to.empty() &&
      (command.action != CallsAction::kList ||
       command.form != longstays::calls::ListingForm::kXlsx)) {
    WriteTo(stderr, "longstays-calls: cannot write: standard output is closed\n");
    return 1;
  }
#ifdef LONGSTAYS_XLSX_HELPER
  if (command.form == longstays::calls::ListingForm::kXlsx) {
    const longstays::HandOffFailure failure = longstays::HandOff(LONGSTAYS_XLSX_HELPER, argv);
    const longstays::HelperMessage message = longstays::HelperFailureMessage(
        {"--xlsx", LONGSTAYS_XLSX_HELPER, LONGSTAYS_XLSX_PACKAGE, LONGSTAYS_XLSX_LIBRARY,
         LONGSTAYS_VERSION, LONGSTAYS_XLSX_BUILT},
        failure.missing, failure.error, failure.helper);
    WriteTo(stderr, "longstays-calls: " + message.text + "\n");
    return message.status;
  }
#endif
  if (command.form == longstays::calls::ListingForm::kXlsx &&
      !longstays::calls::CanWriteWorkbooks()) {
    WriteTo(stderr,
            "longstays-calls: option '--xlsx' is not in this build: it was built without "
            "libxlsxwriter\n");
    return 2;
  }
  // The records are bytes for a file, not text for a screen.
  if (command.records && longstays::StandardOutputIsTerminal()) {
    WriteTo(stderr,
            "longstays-calls: --records writes a lastcall.dat: redirect standard output "
            "to a file\n");
    WriteTo(stderr, kUsage);
    return 2;
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  // Started without a standard output, every word would go nowhere: that is a failure, not a
  // listing of nothing.
  const bool no_stdout = longstays::StandardOutputMissing();
  longstays::FillMissingStandardFiles();
  longstays::FailDriveErrorsWithoutPrompt();
  // A closed pipe is a write that fails (EPIPE), which ends the listing quietly, not a signal.
  longstays::IgnoreBrokenPipeAndFileSizeSignals();
#ifdef _WIN32
  // The same bytes as on Linux: CSV's CR LF stays CR LF, the other forms' LF stays LF.
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const longstays::calls::CallsCommand command = longstays::calls::ReadCallsCommandLine(args);
  const std::string path = longstays::FindNameIgnoringCase(
      command.file.empty() ? std::string(longstays::kLastCallersName) : std::string(command.file));
  // Nothing reaches a host file or the listed file, whichever output it would go through:
  // `--records >> lastcall.dat` would double the file, `> lastcall.dat` list it emptied.
  const char* system_dir = std::getenv("SYSTEM");
  longstays::HostFiles host =
      longstays::FindHostFiles(system_dir != nullptr ? system_dir : "", std::string(), false);
  if (command.action == CallsAction::kList) longstays::GuardInputPath(path, host);
  if (std::string message;
      !longstays::StandardFilesAllowed(host, "the file being listed", message)) {
    if (!message.empty()) WriteTo(stderr, "longstays-calls: " + message + "\n");
    return 1;
  }
  if (const int answered = Answer(command, no_stdout); answered >= 0) return answered;
  if (const int refused = RefuseOrHandOver(command, no_stdout, argv); refused >= 0) return refused;
  if (!command.add_to.empty()) {
    return longstays::calls::AddToHistory(path, std::string(command.add_to), host, stderr);
  }
  const int status = longstays::calls::ListCalls(path, command, host, stdout, stderr);
  if (status != 0) {
    std::fclose(stdout);
    return status;
  }
  return EndStdout(true, 0, "the listing");
}
