// The makers' command line: the count of words, --force, -h/--help and the usage message.

#include "tools/tool_command_line.h"

#include <cstdio>

namespace longstays::tools {

std::optional<int> ReadToolCommandLine(int argc, char** argv, std::size_t word_count,
                                       std::string_view usage, ToolCommandLine& line) {
  bool help = false;
  bool wrong = false;
  bool options_ended = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view word = argv[i];
    // A lone "-" and an empty argument count as words, and so does "--force" once "--" has been
    // seen.
    if (options_ended || word == "-" || !word.starts_with("-")) {
      line.words.emplace_back(word);
    } else if (word == "--") {
      options_ended = true;
    } else if (word == "--force") {
      line.force = true;
    } else if (word == "-h" || word == "--help") {
      help = true;
    } else {
      wrong = true;
    }
  }
  // Tested before the word count, so -h alone succeeds; an unknown option beside it still ends in
  // status 2.
  if (!wrong && help) {
    std::fwrite(usage.data(), 1, usage.size(), stdout);
    return 0;
  }
  // The count must match exactly, so after nullopt a caller may index words up to word_count - 1.
  if (wrong || line.words.size() != word_count) {
    std::fwrite(usage.data(), 1, usage.size(), stderr);
    return 2;
  }
  return std::nullopt;
}

}  // namespace longstays::tools
