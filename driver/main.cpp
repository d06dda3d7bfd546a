#include <cstdlib>
#include <string>
#include <vector>

#include "driver/run.h"
#include "platform/keyboard_break.h"
#include "platform/memory.h"
#include "platform/process.h"

int main(int argc, char** argv) {
  longstays::FillMissingStandardFiles();
  longstays::IgnoreBrokenPipeAndFileSizeSignals();
  longstays::InstallBreakHandler();
  longstays::InstallOutOfMemoryHandler();
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const char* system_dir = std::getenv("SYSTEM");
  return longstays::Run(args, system_dir != nullptr ? system_dir : "");
}
