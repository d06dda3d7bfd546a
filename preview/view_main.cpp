// longstays-view: shows a bulletin as the host's callers see it.
//
// Exit status: 0 shown, 1 the bulletin could not be read or the output not written (or the
// picture not drawn, or an output refused as one of the host's files or the bulletin itself),
// 2 a wrong command line.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#endif

#include "host/host_files.h"
#ifndef _WIN32
#include "platform/hand_off.h"
#include "text/helper_message.h"
#endif
#include "platform/name.h"
#include "platform/process.h"
#include "platform/replacement.h"
#include "platform/status.h"
#include "preview/command_line.h"
#include "preview/console_mode.h"
#include "preview/display_codes.h"
#include "preview/picture.h"
#include "preview/render.h"
#include "preview/screen.h"
#include "text/failure_words.h"
#include "version.h"

namespace {

using longstays::preview::ViewAction;
using longstays::preview::ViewCommand;
using longstays::preview::ViewForm;

// The main package's viewer draws no picture itself: it hands --png over to the helper of the
// picture package (LONGSTAYS_PNG_HELPER of LONGSTAYS_PNG_PACKAGE, named by CMakeLists.txt).
#ifdef LONGSTAYS_PNG_HELPER
constexpr bool kHandsPicturesOver = true;
constexpr std::string_view kPicturesDrawnBy =
    "               drawn by the package " LONGSTAYS_PNG_PACKAGE "\n";
#else
constexpr bool kHandsPicturesOver = false;
constexpr std::string_view kPicturesDrawnBy;
#endif

// A build without pictures does not offer them in its usage line.
std::string Usage(bool pictures) {
  return std::string("usage: longstays-view [--html | --text | --plain | --ansi") +
         (pictures ? " | --png FILE" : "") + "] [--] <bulletin | ->\n";
}

std::string Help(bool pictures) {
  return Usage(pictures) +
         "\n"
         "Shows a bulletin as the host's callers see it: the display codes as colours and the\n"
         "PC's characters (code page 437) as UTF-8. \"-\" reads the bulletin from standard input.\n"
         "\n"
         "  (no option)  for the terminal, with ANSI colour sequences\n"
         "  --html       one self-contained HTML page that looks like the PC's screen\n"
         "  --text       the text alone, without codes or colour\n"
         "  --plain      a plain display file: code page 437, CR LF, no codes, no colour\n"
         "  --ansi       an ANSI display file (.ANS) in code page 437\n" +
         (pictures ? "  --png FILE   a PNG picture of the screen in the PC's font and colours\n"
                     "               (\"-\": to standard output)\n"
                   : "  --png FILE   not in this build: it was built without libansilove\n") +
         std::string(kPicturesDrawnBy) +
         "  -h, --help   this text\n"
         "  --version    the version\n"
         "  --           the end of the options\n";
}

void WriteError(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stderr); }

std::string NameOf(std::string_view path, std::string_view standard) {
  return path == "-" ? std::string(standard) : std::string(path);
}

// A bulletin is read this much at a time, so that its length costs no memory.
constexpr std::size_t kPartSize = std::size_t{64} << 10;

// The bulletin at `path` ("-": standard input) read part by part into `take`, up to its end byte
// or its end; false with `error` set to the reason when it cannot be read. Stops early once
// `give_up` is set.
bool ReadBulletin(std::string_view path, const longstays::preview::PieceTaker& take,
                  const bool& give_up, int& error) {
  std::FILE* file = path == "-" ? stdin : std::fopen(std::string(path).c_str(), "rb");
  if (file == nullptr) {
    error = errno;
    return false;
  }
  longstays::preview::CodeStream stream;
  std::vector<char> part(kPartSize);
  bool failed = false;
  while (!stream.ended && !give_up) {
    const std::size_t got = std::fread(part.data(), 1, part.size(), file);
    // A directory opens but does not read; the error shows only here.
    if (std::ferror(file) != 0) {
      failed = true;
      error = errno;
      break;
    }
    if (got == 0) break;
    longstays::preview::ReadPart(stream, std::string_view(part.data(), got), take);
  }
  std::fclose(file);  // read-only: nothing to lose when closing fails
  if (failed) return false;
  longstays::preview::ReadLastPart(stream, take);
  return true;
}

// Standard output being written as the bulletin is read, its first failure kept.
struct Output {
  bool failed = false;
  int error = 0;
};

void WriteOut(Output& output, std::string_view bytes) {
  if (output.failed || bytes.empty()) return;
  if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size()) {
    output.failed = true;
    output.error = errno;
  }
}

// The last write can land in the buffer while the flush fails (a full disk, a closed pipe), so
// the output counts as written only once its file is closed without error.
bool WriteAndClose(std::FILE* file, std::string_view bytes) {
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && written;
}

bool WriteStdout(std::string_view text) { return WriteAndClose(stdout, text); }

// The words the input has when an output would be it.
constexpr std::string_view kTheBulletin = "the bulletin being shown";

// `bytes` written to the file `path` as the bulletin is: its name followed and judged once by the
// rule of every output, then replaced whole, so that a reader sees the old picture or the new one
// and a failure leaves the old. One of the run's own descriptors (/dev/stdout) and a device are
// written where they stand; a FIFO is refused, since a picture is a file and a FIFO that nobody
// reads would hold the run for ever. Empty, or why it was not written.
std::string WritePictureFile(const std::string& path, std::string_view bytes,
                             const longstays::HostFiles& host) {
  using longstays::NameKind;
  longstays::ResolvedName resolved;
  longstays::Replacement replacement;
  longstays::File file;
  std::string why;
  bool replaces = false;
  int code = longstays::ResolveName(path, resolved);
  if (code == 0) {
    bool changed = false;
    if (const longstays::Refusal refusal = longstays::RefusalOf(resolved, host);
        refusal != longstays::Refusal::kNone) {
      why = longstays::RefusalText(refusal, kTheBulletin);
    } else if (resolved.kind == NameKind::kOwnDescriptor) {
      std::swap(file, resolved.own);
    } else if (resolved.kind == NameKind::kStream && longstays::HoldsFifo(resolved.replacement)) {
      why = "it is a FIFO (a picture is written to a file)";
    } else if (resolved.kind == NameKind::kStream) {
      code = longstays::OpenStream(resolved, file, changed);
    } else {
      std::swap(replacement, resolved.replacement);
      replaces = true;
    }
    // Something else took the name while it was looked at.
    if (changed) code = longstays::kCodeAccessDenied;
  }
  longstays::ReleaseName(resolved);
  if (code == 0 && why.empty() && replaces) {
    code = longstays::BeginReplacement(replacement.target, file, replacement);
  }
  if (code == 0 && why.empty()) code = longstays::WriteAll(file, bytes.data(), bytes.size());
  if (code == 0 && why.empty()) {
    code = replaces ? longstays::CommitReplacement(file, replacement) : longstays::CloseFile(file);
  }
  if (replaces && code != 0) longstays::AbandonReplacement(file, replacement);
  if (!replaces && file.handle != -1) longstays::CloseFile(file);
  if (!why.empty()) return why;
  if (code == longstays::kCodeAccessDenied &&
      longstays::KindOfPath(path) == longstays::FileKind::kFolder) {
    return "it is a folder";
  }
  return code != 0 ? longstays::FailureWords(code) : std::string();
}

// The bulletin drawn as one picture. Reading stops at the first row past the tallest picture, so
// that a bulletin without an end (a device, a pipe) is refused as any too long is.
int ShowPicture(const ViewCommand& command, const std::string& name,
                const longstays::HostFiles& host) {
  using longstays::preview::LayoutEvent;
  longstays::preview::Stack stack;
  stack.kept_rows = longstays::preview::kMaxPictureRows;
  longstays::preview::Layout layout;
  bool too_tall = false;
  const longstays::preview::LayoutTaker add = [&](const LayoutEvent& event) {
    longstays::preview::StackLayoutEvent(stack, event);
    too_tall = stack.rows > longstays::preview::kMaxPictureRows;
  };
  int error = 0;
  if (!ReadBulletin(
          command.bulletin,
          [&](const longstays::preview::DisplayPiece& piece) {
            longstays::preview::LayOutPiece(layout, piece, add);
          },
          too_tall, error)) {
    WriteError("longstays-view: cannot read " + name + ": " + std::strerror(error) + "\n");
    return 1;
  }
  longstays::preview::EndLayout(layout, add);
  std::string why = longstays::preview::CheckPictureRows(stack.rows);
  std::string png;
  if (!why.empty() || !longstays::preview::DrawPicture(stack.stacked, png, why)) {
    WriteError("longstays-view: cannot draw " + name + ": " + why + "\n");
    return 1;
  }
  if (command.picture == "-") {
    if (!WriteStdout(png)) {
      WriteError("longstays-view: cannot write standard output: " +
                 std::string(std::strerror(errno)) + "\n");
      return 1;
    }
    return 0;
  }
  const std::string picture(command.picture);
  if (const std::string failed = WritePictureFile(picture, png, host); !failed.empty()) {
    WriteError("longstays-view: cannot write " + picture + ": " + failed + "\n");
    return 1;
  }
  return 0;
}

// The bulletin rendered to standard output as it is read.
int ShowText(const ViewCommand& command, const std::string& name) {
  using longstays::preview::RenderForm;
  longstays::preview::Rendering rendering;
  rendering.form = command.form == ViewForm::kHtml       ? RenderForm::kHtml
                   : command.form == ViewForm::kText     ? RenderForm::kText
                   : command.form == ViewForm::kPlain    ? RenderForm::kPlain
                   : command.form == ViewForm::kAnsiFile ? RenderForm::kAnsiFile
                                                         : RenderForm::kAnsi;
#ifdef _WIN32
  // A Windows text's lines end in CR LF, the ends its editors show as lines.
  rendering.crlf = true;
#endif
  rendering.title = longstays::preview::BulletinFileName(command.bulletin);
  Output output;
  const longstays::preview::RenderWriter write = [&](std::string_view bytes) {
    WriteOut(output, bytes);
  };
  int error = 0;
  const bool read = ReadBulletin(
      command.bulletin,
      [&](const longstays::preview::DisplayPiece& piece) {
        longstays::preview::RenderPiece(rendering, piece, write);
      },
      output.failed, error);
  if (read && !output.failed) longstays::preview::EndRendering(rendering, write);
  // The last write can land in the buffer while the flush fails, so only the close tells. A read
  // that fails part-way closes it too, so that what was shown goes out while the console is
  // still in the mode it was written for.
  const bool closed = std::fclose(stdout) == 0;
  if (!read) {
    WriteError("longstays-view: cannot read " + name + ": " + std::strerror(error) + "\n");
    return 1;
  }
  if (!output.failed && !closed) output.error = errno;
  if (output.failed || !closed) {
    WriteError("longstays-view: cannot write the output: " +
               std::string(std::strerror(output.error)) + "\n");
    return 1;
  }
  return 0;
}

// The output's console and what the run changed in it, put back when the run ends however it
// ends: set before the Ctrl-C handler that reads them is installed, never changed after.
longstays::preview::ConsoleCalls g_console;
longstays::preview::ConsoleState g_console_saved;

#ifdef _WIN32
// A break ends the process where it stands: the console is put back first, then the default
// handler ends it.
BOOL WINAPI RestoreConsoleOnBreak(DWORD) {
  longstays::preview::RestoreConsole(g_console, g_console_saved);
  return FALSE;
}
#endif

// The output's console made ready for the form; false, with the message written, when it cannot
// show the form.
bool PrepareOutputConsole(ViewForm form) {
  using longstays::preview::ConsoleReady;
  g_console = longstays::preview::StandardOutputConsole();
  const ConsoleReady ready =
      longstays::preview::PrepareConsole(g_console, form == ViewForm::kAnsi, g_console_saved);
  if (ready == ConsoleReady::kNoTerminalSequences) {
    WriteError(
        "longstays-view: this console cannot show ANSI colour sequences: use --text, or --html "
        "to a file\n");
    return false;
  }
#ifdef _WIN32
  if (ready == ConsoleReady::kReady) {
    ::SetConsoleCtrlHandler(RestoreConsoleOnBreak, TRUE);
    // The C library writes to a console a byte at a time, and the console reads each write as
    // UTF-8 of its own: a buffer of a whole part makes the writes large, so that a character's
    // bytes are split between two writes only where a full buffer ends.
    std::setvbuf(stdout, nullptr, _IOFBF, kPartSize);
  }
#endif
  return true;
}

int Run(int argc, char** argv) {
  const bool pictures = longstays::preview::CanDrawPictures() || kHandsPicturesOver;
  const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const ViewCommand command = longstays::preview::ReadViewCommandLine(args, pictures);
  // Nothing reaches a host file or the bulletin itself, whichever output it would go through.
  const char* system_dir = std::getenv("SYSTEM");
  longstays::HostFiles host =
      longstays::FindHostFiles(system_dir != nullptr ? system_dir : "", std::string(), false);
  if (command.action == ViewAction::kShow && command.bulletin == "-") {
    longstays::GuardInputFile(longstays::StandardFileOf(longstays::StandardFile::kInput), host);
  } else if (command.action == ViewAction::kShow) {
    longstays::GuardInputPath(std::string(command.bulletin), host);
  }
  if (std::string message; !longstays::StandardFilesAllowed(host, kTheBulletin, message)) {
    if (!message.empty()) WriteError("longstays-view: " + message + "\n");
    return 1;
  }
  switch (command.action) {
    case ViewAction::kHelp:
      return WriteStdout(Help(pictures)) ? 0 : 1;
    case ViewAction::kVersion:
      return WriteStdout("longstays-view (longstays) " LONGSTAYS_VERSION "\n") ? 0 : 1;
    case ViewAction::kWrongUse:
      WriteError("longstays-view: " + command.error + "\n");
      WriteError(Usage(pictures));
      return 2;
    case ViewAction::kShow:
      break;
  }
#ifdef LONGSTAYS_PNG_HELPER
  // --png handed over whole to the picture package's helper, which reads the bulletin itself.
  if (command.form == ViewForm::kPng) {
    const longstays::HandOffFailure failure = longstays::HandOff(LONGSTAYS_PNG_HELPER, argv);
    const longstays::HelperMessage message = longstays::HelperFailureMessage(
        {"--png", LONGSTAYS_PNG_HELPER, LONGSTAYS_PNG_PACKAGE, LONGSTAYS_PNG_LIBRARY,
         LONGSTAYS_VERSION, LONGSTAYS_PNG_BUILT},
        failure.missing, failure.error, failure.helper);
    WriteError("longstays-view: " + message.text + "\n");
    return message.status;
  }
#endif
  if (!PrepareOutputConsole(command.form)) return 1;
  const std::string name = NameOf(command.bulletin, "standard input");
  return command.form == ViewForm::kPng ? ShowPicture(command, name, host)
                                        : ShowText(command, name);
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
  // The bytes as they are rendered, as on Linux: in text mode the C library would add a CR to
  // each LF (a picture's too) and, on a console, write each byte as a character of its own.
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  // A picture takes what its library asks, and a machine or a limit may have less: that is told
  // as any other failure is, never an abort.
  int status = 1;
  try {
    status = Run(argc, argv);
  } catch (const std::bad_alloc&) {
    WriteError("longstays-view: out of memory\n");
  }
  // After the text's standard output is closed, so that all of it was shown in the mode it was
  // written for; only running out of memory leaves some for the exit to write, after this.
  longstays::preview::RestoreConsole(g_console, g_console_saved);
  return status;
}
