// Tests of the viewer's output console: switched to UTF-8 and ANSI sequences for the run, and back.
#include "preview/console_mode.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

namespace longstays::preview {
namespace {

// A console made up for the decisions: what it is, what it takes, and what was asked of it.
struct MadeUpConsole {
  bool is_console = true;
  bool takes_sequences = true;  // false: an old console, which refuses the mode
  bool takes_utf8 = true;
  std::uint32_t mode = 0x0003;  // processed output and wrapping, a console's usual start
  std::uint32_t code_page = 437;
  int changes = 0;  // calls that changed something
};

ConsoleCalls CallsOn(MadeUpConsole& console) {
  ConsoleCalls calls;
  calls.get_mode = [&console](std::uint32_t& mode) {
    mode = console.mode;
    return console.is_console;
  };
  calls.set_mode = [&console](std::uint32_t mode) {
    if (!console.is_console) return false;
    if ((mode & kVirtualTerminalProcessing) != 0 && !console.takes_sequences) return false;
    console.mode = mode;
    ++console.changes;
    return true;
  };
  calls.get_code_page = [&console] { return console.code_page; };
  calls.set_code_page = [&console](std::uint32_t code_page) {
    if (!console.is_console || !console.takes_utf8) return false;
    console.code_page = code_page;
    ++console.changes;
    return true;
  };
  return calls;
}

TEST(ConsoleMode, SwitchesAConsoleForTheRunAndBack) {
  constexpr std::uint32_t kOn = kProcessedOutput | kVirtualTerminalProcessing;
  struct Case {
    const char* what;
    MadeUpConsole console;
    bool needs_sequences;
    ConsoleReady ready;
    std::uint32_t mode_in_run;
    std::uint32_t code_page_in_run;
  };
  const Case kCases[] = {
      {"a file or a pipe", {.is_console = false}, true, ConsoleReady::kNotAConsole, 0x0003, 437},
      {"a console", {}, true, ConsoleReady::kReady, 0x0003 | kOn, kUtf8CodePage},
      {"a console with processed output off",
       {.mode = 0x0002},
       true,
       ConsoleReady::kReady,
       0x0002 | kOn,
       kUtf8CodePage},
      {"a console already switched",
       {.mode = 0x0007, .code_page = kUtf8CodePage},
       true,
       ConsoleReady::kReady,
       0x0007,
       kUtf8CodePage},
      {"an old console, for the colours",
       {.takes_sequences = false},
       true,
       ConsoleReady::kNoTerminalSequences,
       0x0003,
       437},
      {"an old console, for the text alone",
       {.takes_sequences = false},
       false,
       ConsoleReady::kReady,
       0x0003,
       kUtf8CodePage},
      {"a console without UTF-8",
       {.takes_utf8 = false},
       true,
       ConsoleReady::kReady,
       0x0003 | kOn,
       437},
  };
  for (const Case& c : kCases) {
    MadeUpConsole console = c.console;
    const ConsoleCalls calls = CallsOn(console);
    ConsoleState saved;
    EXPECT_EQ(PrepareConsole(calls, c.needs_sequences, saved), c.ready) << c.what;
    EXPECT_EQ(console.mode, c.mode_in_run) << c.what;
    EXPECT_EQ(console.code_page, c.code_page_in_run) << c.what;
    const int changes_in_run = console.changes;
    RestoreConsole(calls, saved);
    EXPECT_EQ(console.mode, c.console.mode) << c.what << ": put back";
    EXPECT_EQ(console.code_page, c.console.code_page) << c.what << ": put back";
    // Only what the run changed is put back: a console left as it was is not touched at all.
    EXPECT_EQ(console.changes, 2 * changes_in_run) << c.what;
  }
}

#ifdef _WIN32
// Windows's own console calls, on this process's standard output.
TEST(ConsoleMode, WindowsStandardOutput) {
  // ctest's standard output is a pipe: it is no console, and nothing is changed.
  const UINT code_page = ::GetConsoleOutputCP();
  ConsoleState saved;
  {
    const ConsoleCalls calls = StandardOutputConsole();
    DWORD mode = 0;
    if (!::GetConsoleMode(::GetStdHandle(STD_OUTPUT_HANDLE), &mode)) {
      EXPECT_EQ(PrepareConsole(calls, true, saved), ConsoleReady::kNotAConsole);
      EXPECT_EQ(::GetConsoleOutputCP(), code_page);
    }
  }

  // The console itself, made standard output for a while.
  const HANDLE console =
      ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
  DWORD mode_before = 0;
  if (console == INVALID_HANDLE_VALUE || !::GetConsoleMode(console, &mode_before)) {
    if (console != INVALID_HANDLE_VALUE) ::CloseHandle(console);
    GTEST_SKIP() << "this process has no console to switch";
  }
  const HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
  ASSERT_TRUE(::SetStdHandle(STD_OUTPUT_HANDLE, console));
  const ConsoleCalls calls = StandardOutputConsole();
  ASSERT_TRUE(::SetStdHandle(STD_OUTPUT_HANDLE, output));
  // The calls hold a copy of the handle: the console stays theirs after standard output's is gone.
  ASSERT_TRUE(::CloseHandle(console));
  const ConsoleReady ready = PrepareConsole(calls, true, saved);
  std::uint32_t mode_in_run = 0;
  ASSERT_TRUE(calls.get_mode(mode_in_run));
  if (ready == ConsoleReady::kNoTerminalSequences) {
    EXPECT_EQ(mode_in_run, static_cast<std::uint32_t>(mode_before))
        << "an old console is left as it is";
  } else {
    ASSERT_EQ(ready, ConsoleReady::kReady);
    EXPECT_EQ(mode_in_run,
              mode_before | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    EXPECT_EQ(::GetConsoleOutputCP(), static_cast<UINT>(CP_UTF8));
  }
  RestoreConsole(calls, saved);
  std::uint32_t mode_after = 0;
  ASSERT_TRUE(calls.get_mode(mode_after));
  EXPECT_EQ(mode_after, static_cast<std::uint32_t>(mode_before));
  EXPECT_EQ(::GetConsoleOutputCP(), code_page);
}
#endif

}  // namespace
}  // namespace longstays::preview
