// One reader of the companions' command lines, driven by each program's own table of options, as
// a Unix filter reads its words: options in any order around the operands, "--" ends them, "-"
// alone is an operand (standard input or output), and an option that takes a value has it after
// "=" in the same word or in the next word. What a word means, and every message, is the
// program's own.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace longstays {

/// Where an option's value is given.
enum class OptionValue {
  kNone,          // a flag
  kNextOrEquals,  // "--png FILE" or "--png=FILE"
  kNextOnly,      // "--xlsx FILE" alone
};

struct OptionEntry {
  std::string_view name;  // "--csv"
  OptionValue value = OptionValue::kNone;
  std::string_view short_name = {};  // "-h", or none
};

enum class WordKind {
  kOption,   // one of the table's options
  kOperand,  // a word that is no option: after "--", "-", or one not starting with "-"
  kUnknown,  // a word that starts with "-" and is none of the options
  kEnd,      // every word is read
};

struct OptionWord {
  WordKind kind = WordKind::kEnd;
  std::size_t option = 0;      // kOption: the option's place in the table
  std::string_view word;       // the word as given (an option's first word)
  std::string_view value;      // an option's value
  bool value_missing = false;  // the option takes a value and has none, or an empty one
};

/// Where the reading of a command line stands. Views the words, which must outlive it.
struct OptionReader {
  std::span<const std::string_view> args;
  std::size_t at = 0;
  bool options_ended = false;
};

/// The next word of the command line, read by the table `options`; kEnd once all are read.
OptionWord NextWord(OptionReader& reader, std::span<const OptionEntry> options);

/// `word` in single quotes, as the messages name a word of the command line.
std::string Quoted(std::string_view word);

}  // namespace longstays
