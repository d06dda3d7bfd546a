// The process's footing before a run: its command line's words, the standard files, the
// signals and the drive prompts, each system's in its own #ifdef block.

#include "platform/process.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <string_view>
#else
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#endif

namespace longstays {

#ifdef _WIN32

namespace {

// Words are separated by runs of blanks and control characters; there is no quoting.
std::vector<std::string> SplitWords(std::string_view line) {
  std::vector<std::string> words;
  std::size_t at = 0;
  for (;;) {
    while (at < line.size() && static_cast<unsigned char>(line[at]) <= ' ') ++at;
    if (at == line.size()) return words;
    const std::size_t start = at;
    while (at < line.size() && static_cast<unsigned char>(line[at]) > ' ') ++at;
    words.emplace_back(line.substr(start, at - start));
  }
}

// The system's number of each standard file, in StandardFile's order.
DWORD HandleNumberOf(StandardFile which) {
  constexpr DWORD kNumbers[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  return kNumbers[static_cast<int>(which)];
}

// A standard file the run was started without has no handle, or the invalid one.
bool IsMissing(HANDLE handle) { return handle == nullptr || handle == INVALID_HANDLE_VALUE; }

// Points the handle of the standard file `which` at the null device, opened as the file is used.
void SetNullDevice(StandardFile which) {
  const HANDLE null_device = ::CreateFileW(
      L"NUL", which == StandardFile::kInput ? GENERIC_READ : GENERIC_WRITE,
      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (null_device != INVALID_HANDLE_VALUE) ::SetStdHandle(HandleNumberOf(which), null_device);
}

}  // namespace

void FillMissingStandardFiles() {
  // Handles are not numbered from 0 as descriptors are, so a missing standard file cannot be
  // taken over by a file the run opens; it is still given the null device so that the console's
  // and the fatal line's writes go somewhere.
  for (const StandardFile which :
       {StandardFile::kInput, StandardFile::kOutput, StandardFile::kError}) {
    if (IsMissing(::GetStdHandle(HandleNumberOf(which)))) SetNullDevice(which);
  }
}

bool StandardOutputMissing() { return IsMissing(::GetStdHandle(STD_OUTPUT_HANDLE)); }

FilePlace PlaceOfStandardFile(StandardFile which) {
  const HANDLE handle = ::GetStdHandle(HandleNumberOf(which));
  if (IsMissing(handle) || ::GetFileType(handle) != FILE_TYPE_DISK) return {};
  return PlaceOfOpenFile(File{HandleToLong(handle)});
}

File StandardFileOf(StandardFile which) {
  return File{HandleToLong(::GetStdHandle(HandleNumberOf(which)))};
}

void SilenceStandardFile(StandardFile which) {
  // Both the handle the run's own writes take and the C runtime's descriptor, which keeps the
  // handle it was started with.
  const int number = static_cast<int>(which);
  const int null_device =
      ::_open("NUL", (which == StandardFile::kInput ? _O_RDONLY : _O_WRONLY) | _O_BINARY);
  if (null_device >= 0) {
    ::_dup2(null_device, number);
    ::_close(null_device);
  }
  SetNullDevice(which);
}

bool StandardOutputIsTerminal() {
  DWORD mode = 0;
  return ::GetConsoleMode(::GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

// Windows has neither signal: a write to a closed pipe fails with an error, and there is no
// file-size limit to reach.
void IgnoreBrokenPipeAndFileSizeSignals() {}

std::vector<std::string> CommandLineWords(int, char**) {
  // The C runtime's argv would honour quotes and backslashes; the host's command line has none,
  // so the words are taken from the line itself, in the ANSI code page as the host wrote them.
  const std::string_view line = ::GetCommandLineA();
  std::size_t at = 0;
  // The program's own name comes first, in quotes when it holds blanks.
  if (at < line.size() && line[at] == '"') {
    const std::size_t close = line.find('"', at + 1);
    at = close == std::string_view::npos ? line.size() : close + 1;
  }
  while (at < line.size() && static_cast<unsigned char>(line[at]) > ' ') ++at;
  return SplitWords(line.substr(at));
}

void FailDriveErrorsWithoutPrompt() {
  ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
}

#else

namespace {

void IgnoreSignal(int number) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(number, &ignore, nullptr);
}

}  // namespace

std::vector<std::string> CommandLineWords(int argc, char** argv) {
  if (argc < 1) return {};
  return std::vector<std::string>(argv + 1, argv + argc);
}

void FillMissingStandardFiles() {
  // Each open takes the lowest free descriptor, so this fills the closed ones among 0, 1 and 2.
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1) continue;
    const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    // A lower descriptor was free after all (another thread cannot exist yet, but a failed open
    // of a lower one can leave it so): this one is not a standard file, so it goes.
    if (opened > STDERR_FILENO) ::close(opened);
  }
}

bool StandardOutputMissing() { return ::fcntl(STDOUT_FILENO, F_GETFD) == -1; }

bool StandardOutputIsTerminal() { return ::isatty(STDOUT_FILENO) == 1; }

// The standard files are numbered as StandardFile counts them.
FilePlace PlaceOfStandardFile(StandardFile which) {
  return PlaceOfOpenFile(File{static_cast<int>(which)});
}

File StandardFileOf(StandardFile which) { return File{static_cast<int>(which)}; }

void SilenceStandardFile(StandardFile which) {
  const int number = static_cast<int>(which);
  const int null_device =
      ::open("/dev/null", (which == StandardFile::kInput ? O_RDONLY : O_WRONLY) | O_CLOEXEC);
  // Without a null device the file is let go of instead: closed, nothing written reaches it.
  if (null_device < 0) {
    ::close(number);
    return;
  }
  // The copy does not keep the close-on-exec flag: a program handed over to keeps the null device.
  ::dup2(null_device, number);
  if (null_device != number) ::close(null_device);
}

void IgnoreBrokenPipeAndFileSizeSignals() {
  IgnoreSignal(SIGPIPE);
  IgnoreSignal(SIGXFSZ);
}

// POSIX systems report a failing device as an error of the call and never ask.
void FailDriveErrorsWithoutPrompt() {}

#endif

}  // namespace longstays
