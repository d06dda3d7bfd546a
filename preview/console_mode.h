// The console that longstays-view writes to, made ready for UTF-8 and ANSI sequences for the run.
// A Windows console shows neither unless asked: it is switched to UTF-8 output and to
// virtual-terminal processing, and switched back at the end. Elsewhere, and for output to a file
// or a pipe, nothing is changed.
#pragma once

#include <cstdint>
#include <functional>

namespace longstays::preview {

/// The calls that look at and change the output's console, so that the decisions can be tried on
/// a console made up for the purpose. Each returns false when the call fails.
struct ConsoleCalls {
  std::function<bool(std::uint32_t& mode)> get_mode;  // false: the output is not a console
  std::function<bool(std::uint32_t mode)> set_mode;
  std::function<std::uint32_t()> get_code_page;
  std::function<bool(std::uint32_t code_page)> set_code_page;
};

/// The console's output mode bits the viewer sets: processed output (control characters acted
/// on) and virtual-terminal processing (ANSI sequences acted on).
inline constexpr std::uint32_t kProcessedOutput = 0x0001;
inline constexpr std::uint32_t kVirtualTerminalProcessing = 0x0004;
inline constexpr std::uint32_t kUtf8CodePage = 65001;

/// What the console was before the viewer changed it, to be put back.
struct ConsoleState {
  bool mode_changed = false;
  std::uint32_t mode = 0;
  bool code_page_changed = false;
  std::uint32_t code_page = 0;
};

enum class ConsoleReady {
  kNotAConsole,          // a file or a pipe: left as it is
  kReady,                // UTF-8, and ANSI sequences when they were asked for
  kNoTerminalSequences,  // an old console, which cannot act on ANSI sequences: left as it is
};

/// The console behind `calls` made ready: UTF-8 output, and virtual-terminal processing (with
/// processed output) when the console takes it. When `needs_sequences` and it does not, nothing
/// is changed. What was changed is kept in `saved`, for RestoreConsole.
ConsoleReady PrepareConsole(const ConsoleCalls& calls, bool needs_sequences, ConsoleState& saved);

/// What PrepareConsole changed put back.
void RestoreConsole(const ConsoleCalls& calls, const ConsoleState& saved);

/// The calls on this process's standard output: Windows's console calls on a copy of its handle
/// (which stays good after the C library closes standard output); elsewhere a console that never
/// is one.
ConsoleCalls StandardOutputConsole();

}  // namespace longstays::preview
