// One run of longstays, from the banner to the exit status.
#pragma once

#include <string>
#include <vector>

namespace longstays {

inline constexpr char kUsageLine[] = "* Syntax: LongSt10.Exe <Node> <OutFilename> <NumOnTop>";

/// Runs the whole sequence for the command-line words `args` (the program name not included)
/// and `system_dir` (the value of SYSTEM, empty when unset). Returns the exit status of a run
/// that ends normally or is refused (kCodeBadInput); a failure of any step ends the process here,
/// and nowhere else, through Fatal.
int Run(const std::vector<std::string>& args, const std::string& system_dir);

}  // namespace longstays
