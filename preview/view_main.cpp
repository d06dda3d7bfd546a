// longstays-view: shows a bulletin as the host's callers see it.
//
//   longstays-view [--html | --text] <bulletin>
//
// Exit status: 0 shown, 1 the bulletin could not be read or the output not written, 2 a wrong
// command line.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "preview/render.h"

namespace {

enum class Form { kAnsi, kHtml, kText };

constexpr std::string_view kUsage = "usage: longstays-view [--html | --text] <bulletin>\n";

constexpr std::string_view kHelp =
    "Shows a bulletin as the host's callers see it: the display codes as colours and the PC's\n"
    "characters (code page 437) as UTF-8.\n"
    "\n"
    "  (no option)  for the terminal, with ANSI colour sequences\n"
    "  --html       one self-contained HTML page\n"
    "  --text       the text alone, without codes or colour\n"
    "  --help       this text\n";

void WriteError(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stderr); }

// The whole file, or nullopt with `error` set to the reason.
std::optional<std::string> ReadWholeFile(const char* path, int& error) {
  std::FILE* file = std::fopen(path, "rb");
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
// the output counts as written only once stdout is closed without error.
bool WriteStdout(std::string_view text) {
  const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
  return std::fclose(stdout) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
  Form form = Form::kAnsi;
  const char* path = nullptr;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help") {
      return WriteStdout(std::string(kUsage) + "\n" + std::string(kHelp)) ? 0 : 1;
    }
    if (arg == "--html") {
      form = Form::kHtml;
    } else if (arg == "--text") {
      form = Form::kText;
    } else if (arg.starts_with("--") || path != nullptr) {
      WriteError("longstays-view: unexpected argument '" + std::string(arg) + "'\n");
      WriteError(kUsage);
      return 2;
    } else {
      path = argv[i];
    }
  }
  if (path == nullptr) {
    WriteError(kUsage);
    return 2;
  }

  int error = 0;
  const std::optional<std::string> bulletin = ReadWholeFile(path, error);
  if (!bulletin) {
    WriteError("longstays-view: cannot read " + std::string(path) + ": " + std::strerror(error) +
               "\n");
    return 1;
  }

  std::string shown;
  switch (form) {
    case Form::kAnsi:
      shown = longstays::preview::RenderAnsi(*bulletin);
      break;
    case Form::kHtml:
      shown = longstays::preview::RenderHtml(*bulletin, path);
      break;
    case Form::kText:
      shown = longstays::preview::RenderText(*bulletin);
      break;
  }
  if (!WriteStdout(shown)) {
    WriteError("longstays-view: cannot write the output: " + std::string(std::strerror(errno)) +
               "\n");
    return 1;
  }
  return 0;
}
