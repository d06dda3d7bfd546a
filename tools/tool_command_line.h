// The command line of the sample and test-file makers: their words, --force, and -h/--help.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace longstays::tools {

struct ToolCommandLine {
  bool force = false;              // --force: write over the files that are already there
  std::vector<std::string> words;  // the words that are not options, in order
};

/// Reads `argv`: "--force", "-h" or "--help", and "--", after which every word is a word. With
/// -h/--help it prints `usage` to standard output and returns 0; with an unknown option or not
/// `word_count` words, to standard error, and returns 2: the exit status of a tool that must end
/// at once. Otherwise it fills `line` and returns nullopt.
std::optional<int> ReadToolCommandLine(int argc, char** argv, std::size_t word_count,
                                       std::string_view usage, ToolCommandLine& line);

}  // namespace longstays::tools
