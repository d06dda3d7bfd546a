// The viewer's output console switched to UTF-8 and ANSI sequences for the run, and back.

#include "preview/console_mode.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace longstays::preview {

ConsoleReady PrepareConsole(const ConsoleCalls& calls, bool needs_sequences, ConsoleState& saved) {
  saved = ConsoleState{};
  std::uint32_t mode = 0;
  if (!calls.get_mode(mode)) return ConsoleReady::kNotAConsole;
  const std::uint32_t wanted = mode | kProcessedOutput | kVirtualTerminalProcessing;
  if (wanted != mode) {
    if (calls.set_mode(wanted)) {
      saved.mode_changed = true;
      saved.mode = mode;
    } else if (needs_sequences) {
      return ConsoleReady::kNoTerminalSequences;
    }
  }
  const std::uint32_t code_page = calls.get_code_page();
  // A console that refuses UTF-8 still shows the text, with wrong glyphs: not worth a failure.
  if (code_page != kUtf8CodePage && calls.set_code_page(kUtf8CodePage)) {
    saved.code_page_changed = true;
    saved.code_page = code_page;
  }
  return ConsoleReady::kReady;
}

void RestoreConsole(const ConsoleCalls& calls, const ConsoleState& saved) {
  // The console is left as well as it can be: a call that fails has nothing left to try.
  if (saved.mode_changed) calls.set_mode(saved.mode);
  if (saved.code_page_changed) calls.set_code_page(saved.code_page);
}

#ifdef _WIN32

ConsoleCalls StandardOutputConsole() {
  HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
  HANDLE copy = nullptr;
  // The copy is held until the process ends, as standard output itself would have been.
  if (output == nullptr || output == INVALID_HANDLE_VALUE ||
      !::DuplicateHandle(::GetCurrentProcess(), output, ::GetCurrentProcess(), &copy, 0, FALSE,
                         DUPLICATE_SAME_ACCESS)) {
    copy = nullptr;
  }
  ConsoleCalls calls;
  calls.get_mode = [copy](std::uint32_t& mode) {
    DWORD got = 0;
    if (copy == nullptr || !::GetConsoleMode(copy, &got)) return false;
    mode = got;
    return true;
  };
  calls.set_mode = [copy](std::uint32_t mode) { return ::SetConsoleMode(copy, mode) != 0; };
  calls.get_code_page = [] { return static_cast<std::uint32_t>(::GetConsoleOutputCP()); };
  calls.set_code_page = [](std::uint32_t code_page) {
    return ::SetConsoleOutputCP(code_page) != 0;
  };
  return calls;
}

#else

ConsoleCalls StandardOutputConsole() {
  // A POSIX terminal takes UTF-8 and ANSI sequences as they come.
  ConsoleCalls calls;
  calls.get_mode = [](std::uint32_t&) { return false; };
  calls.set_mode = [](std::uint32_t) { return false; };
  calls.get_code_page = [] { return kUtf8CodePage; };
  calls.set_code_page = [](std::uint32_t) { return false; };
  return calls;
}

#endif

}  // namespace longstays::preview
