// longstays-view: shows a bulletin as the host's callers see it.
//
// Exit status: 0 shown, 1 the bulletin could not be read or the output not written (or the
// picture not drawn), 2 a wrong command line.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "preview/command_line.h"
#include "preview/picture.h"
#include "preview/render.h"
#include "preview/screen.h"

namespace {

using longstays::preview::ViewAction;
using longstays::preview::ViewCommand;
using longstays::preview::ViewForm;

// A build without pictures does not offer them in its usage line.
std::string Usage(bool pictures) {
  return std::string("usage: longstays-view [--html | --text") + (pictures ? " | --png FILE" : "") +
         "] [--] <bulletin | ->\n";
}

std::string Help(bool pictures) {
  return Usage(pictures) +
         "\n"
         "Shows a bulletin as the host's callers see it: the display codes as colours and the\n"
         "PC's characters (code page 437) as UTF-8. \"-\" reads the bulletin from standard input.\n"
         "\n"
         "  (no option)  for the terminal, with ANSI colour sequences\n"
         "  --html       one self-contained HTML page that looks like the PC's screen\n"
         "  --text       the text alone, without codes or colour\n" +
         (pictures ? "  --png FILE   a PNG picture of the screen in the PC's font and colours\n"
                     "               (\"-\": to standard output)\n"
                   : "  --png FILE   not in this build: it was built without libansilove\n") +
         "  -h, --help   this text\n"
         "  --version    the version\n"
         "  --           the end of the options\n";
}

void WriteError(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stderr); }

std::string NameOf(std::string_view path, std::string_view standard) {
  return path == "-" ? std::string(standard) : std::string(path);
}

// The whole file, or nullopt with `error` set to the reason.
std::optional<std::string> ReadWholeFile(std::string_view path, int& error) {
  std::FILE* file = path == "-" ? stdin : std::fopen(std::string(path).c_str(), "rb");
  if (file == nullptr) {
    error = errno;
    return std::nullopt;
  }
  std::string bytes;
  char buffer[8192];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, got);
  // A directory opens but does not read; the error shows only here.
  const bool failed = std::ferror(file) != 0;
  error = errno;
  std::fclose(file);  // read-only: nothing to lose when closing fails
  if (failed) return std::nullopt;
  return bytes;
}

// The last write can land in the buffer while the flush fails (a full disk, a closed pipe), so
// the output counts as written only once its file is closed without error.
bool WriteAndClose(std::FILE* file, std::string_view bytes) {
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && written;
}

bool WriteStdout(std::string_view text) { return WriteAndClose(stdout, text); }

// `bytes` written to `path` ("-": standard output); false with errno set when that fails.
bool WriteWholeFile(std::string_view path, std::string_view bytes) {
  if (path == "-") return WriteStdout(bytes);
  std::FILE* file = std::fopen(std::string(path).c_str(), "wb");
  return file != nullptr && WriteAndClose(file, bytes);
}

}  // namespace

int main(int argc, char** argv) {
  const bool pictures = longstays::preview::CanDrawPictures();
  const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const ViewCommand command = longstays::preview::ReadViewCommandLine(args, pictures);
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

  const std::string name = NameOf(command.bulletin, "standard input");
  int error = 0;
  const std::optional<std::string> bulletin = ReadWholeFile(command.bulletin, error);
  if (!bulletin) {
    WriteError("longstays-view: cannot read " + name + ": " + std::strerror(error) + "\n");
    return 1;
  }

  std::string shown;
  switch (command.form) {
    case ViewForm::kAnsi:
      shown = longstays::preview::RenderAnsi(*bulletin);
      break;
    case ViewForm::kHtml:
      shown = longstays::preview::RenderHtml(*bulletin, name);
      break;
    case ViewForm::kText:
      shown = longstays::preview::RenderText(*bulletin);
      break;
    case ViewForm::kPng: {
      std::string why;
      const longstays::preview::Screen screen =
          longstays::preview::StackScreens(longstays::preview::LayOutScreens(*bulletin));
      if (!longstays::preview::DrawPicture(screen, shown, why)) {
        WriteError("longstays-view: cannot draw " + name + ": " + why + "\n");
        return 1;
      }
      if (!WriteWholeFile(command.picture, shown)) {
        WriteError("longstays-view: cannot write " + NameOf(command.picture, "standard output") +
                   ": " + std::strerror(errno) + "\n");
        return 1;
      }
      return 0;
    }
  }
  if (!WriteStdout(shown)) {
    WriteError("longstays-view: cannot write the output: " + std::string(std::strerror(errno)) +
               "\n");
    return 1;
  }
  return 0;
}
