// longstays: sets up the process, then hands the command line and SYSTEM to the run.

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
  longstays::FailDriveErrorsWithoutPrompt();
  longstays::InstallBreakHandler();
  longstays::InstallOutOfMemoryHandler();
  const std::vector<std::string> args = longstays::CommandLineWords(argc, argv);
  const char* system_dir = std::getenv("SYSTEM");
  return longstays::Run(args, system_dir != nullptr ? system_dir : "");
}
