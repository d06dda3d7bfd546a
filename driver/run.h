// One run of longstays, from the banner to the exit status.
#pragma once

#include <string>
#include <vector>

namespace longstays {

inline constexpr char kUsageLine[] = "* Syntax: LongSt10.Exe <Node> <OutFilename> <NumOnTop>";

/// Runs the whole sequence for the command-line words `args` (the program name not included)
/// and `system_dir` (the value of SYSTEM, empty when unset). Returns the exit status of a run
/// that ends normally or is refused (kCodeBadInput); a failure of any step ends the process here,
/// through Fatal. Only two other ends come from below, both through platform/exit.h: the break
/// (the console, the scan and the rows act on it, and a run held past it is ended by the break's
/// own thread) and memory that cannot be had (platform/memory.h).
int Run(const std::vector<std::string>& args, const std::string& system_dir);

}  // namespace longstays
