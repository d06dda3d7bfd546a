// The companions' option reader: one table of command lines, read by one table of options.
#include "text/options.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace longstays::test {
namespace {

constexpr OptionEntry kOptions[] = {
    {"--flag"},
    {"--png", OptionValue::kNextOrEquals},
    {"--xlsx", OptionValue::kNextOnly},
    {"--help", OptionValue::kNone, "-h"},
};

// Each word as the reader gives it: "O<n>=value" an option (with "!" when its value is missing),
// "A:word" an operand, "U:word" an unknown option.
std::vector<std::string> Read(const std::vector<std::string_view>& args) {
  std::vector<std::string> seen;
  OptionReader reader{args};
  for (OptionWord word; (word = NextWord(reader, kOptions)).kind != WordKind::kEnd;) {
    switch (word.kind) {
      case WordKind::kOption:
        seen.push_back("O" + std::to_string(word.option) + (word.value_missing ? "!" : "") + "=" +
                       std::string(word.value));
        break;
      case WordKind::kOperand:
        seen.push_back("A:" + std::string(word.word));
        break;
      case WordKind::kUnknown:
        seen.push_back("U:" + std::string(word.word));
        break;
      case WordKind::kEnd:
        break;
    }
  }
  return seen;
}

TEST(Options, ReadsTheWordsAsAUnixFilterDoes) {
  struct Case {
    std::vector<std::string_view> args;
    std::vector<std::string> seen;
  };
  const Case kCases[] = {
      {{}, {}},
      {{"--flag", "file"}, {"O0=", "A:file"}},
      {{"file", "--flag"}, {"A:file", "O0="}},
      // "-" is an operand; "--" ends the options and is no word itself.
      {{"-", "--", "--flag", "-h"}, {"A:-", "A:--flag", "A:-h"}},
      {{"-h", "--help"}, {"O3=", "O3="}},
      // A value after "=" or in the next word; the next word is taken whatever it looks like.
      {{"--png=a.png", "--png", "--flag"}, {"O1=a.png", "O1=--flag"}},
      {{"--png"}, {"O1!="}},
      {{"--png="}, {"O1!="}},
      {{"--png", ""}, {"O1!="}},
      // A value of the next word alone: "--xlsx=..." is no such option.
      {{"--xlsx", "w.xlsx", "--xlsx=w.xlsx"}, {"O2=w.xlsx", "U:--xlsx=w.xlsx"}},
      {{"--xlsx"}, {"O2!="}},
      // A word that only begins as an option does is none, and a flag takes no "=".
      {{"--pngs", "--flag=1", "-x", "--"}, {"U:--pngs", "U:--flag=1", "U:-x"}},
      {{""}, {"A:"}},
  };
  for (const Case& c : kCases) {
    std::string line;
    for (const std::string_view arg : c.args) line += " '" + std::string(arg) + "'";
    EXPECT_EQ(Read(c.args), c.seen) << line;
  }
}

}  // namespace
}  // namespace longstays::test
