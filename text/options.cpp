// The companions' option reader: words matched against a program's table of options.

#include "text/options.h"

namespace longstays {

namespace {

// The option of `options` that `word` is, with its value; false when it is none of them.
bool MatchOption(OptionReader& reader, std::span<const OptionEntry> options, std::string_view word,
                 OptionWord& found) {
  for (std::size_t i = 0; i < options.size(); ++i) {
    const OptionEntry& entry = options[i];
    const bool whole =
        word == entry.name || (!entry.short_name.empty() && word == entry.short_name);
    // For "--png=p.png" the character after the five of "--png" is "=", and the value starts at
    // the sixth. The length is tested before that character is read. A flag or a kNextOnly option
    // never matches this way.
    const bool with_equals = entry.value == OptionValue::kNextOrEquals &&
                             word.starts_with(entry.name) && word.size() > entry.name.size() &&
                             word[entry.name.size()] == '=';
    if (!whole && !with_equals) continue;
    found.kind = WordKind::kOption;
    found.option = i;
    if (with_equals) {
      found.value = word.substr(entry.name.size() + 1);
    } else if (entry.value != OptionValue::kNone) {
      found.value_missing = reader.at == reader.args.size();
      // The next word is taken whatever it looks like, even "-" or "--", and the reader moves past
      // it.
      if (!found.value_missing) found.value = reader.args[reader.at++];
    }
    // An empty value counts as missing, as in "--png=".
    found.value_missing =
        found.value_missing || (entry.value != OptionValue::kNone && found.value.empty());
    return true;
  }
  return false;
}

}  // namespace

OptionWord NextWord(OptionReader& reader, std::span<const OptionEntry> options) {
  OptionWord found;
  while (reader.at < reader.args.size()) {
    const std::string_view word = reader.args[reader.at++];
    found.word = word;
    // Tested before "--", so a second "--" is an operand.
    if (reader.options_ended || word == "-" || !word.starts_with('-')) {
      found.kind = WordKind::kOperand;
      return found;
    }
    if (word == "--") {
      reader.options_ended = true;
      continue;
    }
    if (!MatchOption(reader, options, word, found)) found.kind = WordKind::kUnknown;
    return found;
  }
  // A fresh word, because found may still hold a final "--".
  return OptionWord{};
}

std::string Quoted(std::string_view word) { return "'" + std::string(word) + "'"; }

}  // namespace longstays
