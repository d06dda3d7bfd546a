// Tests of longstays-view's command line.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "preview/command_line.h"

namespace longstays::preview {
namespace {

// The command read back in a short written form.
std::string Describe(const ViewCommand& command) {
  // kShow breaks out to the code below, while the other actions return their text here. With no
  // default label, a compiler that checks enum switches can point out an action that has no case.
  switch (command.action) {
    case ViewAction::kHelp:
      return "help";
    case ViewAction::kVersion:
      return "version";
    case ViewAction::kWrongUse:
      return "wrong: " + command.error;
    case ViewAction::kShow:
      break;
  }
  // Indexed by ViewForm's numeric value, so the words must stand in the enum's order. "ansi" is
  // what a line without a form option gives, and "ansi file" is what --ansi gives.
  constexpr std::string_view kForms[] = {"ansi", "html", "text", "plain", "ansi file", "png"};
  std::string out = "show " + std::string(kForms[static_cast<int>(command.form)]) + " " +
                    std::string(command.bulletin);
  // The picture's name is added for kPng alone, so these tests would not notice a name set beside
  // another form.
  if (command.form == ViewForm::kPng) out += " to " + std::string(command.picture);
  return out;
}

TEST(ViewCommandLine, ReadsTheWordsAsAUnixFilterDoes) {
  struct Case {
    std::vector<std::string_view> args;
    std::string_view command;
    // True unless a case says otherwise, so only the cases for a build without pictures spell it
    // out.
    bool pictures = true;
  };
  // A form may be repeated if it says the same thing again: "--png p --png=p" passes, while "--png
  // p --png q" is given twice. In "--png - -" the first "-" is the option's value and the second
  // the bulletin. Words are judged from left to right, so "--help --bogus" is help but "--bogus
  // --help" is wrong.
  const Case kCases[] = {
      {{"b.txt"}, "show ansi b.txt"},
      {{"--html", "b.txt"}, "show html b.txt"},
      {{"b.txt", "--text"}, "show text b.txt"},
      {{"--plain", "b.txt"}, "show plain b.txt"},
      {{"b.txt", "--ansi"}, "show ansi file b.txt"},
      {{"--ansi", "--plain", "b.txt"}, "wrong: option '--plain' conflicts with '--ansi'"},
      {{"--plain", "--plain", "-"}, "show plain -"},
      {{"--png", "p.png", "b.txt"}, "show png b.txt to p.png"},
      {{"--png=p.png", "b.txt"}, "show png b.txt to p.png"},
      {{"--png", "-", "-"}, "show png - to -"},
      {{"--html", "--html", "b.txt"}, "show html b.txt"},
      {{"--png", "p", "--png=p", "b"}, "show png b to p"},
      // "-" is standard input; after "--" every word is a bulletin.
      {{"-"}, "show ansi -"},
      {{"--text", "--", "--html"}, "show text --html"},
      {{"--", "-h"}, "show ansi -h"},
      {{"--", "-"}, "show ansi -"},
      // Help and version act when met; so does a wrong word.
      {{"-h"}, "help"},
      {{"--help"}, "help"},
      {{"b.txt", "--help", "--bogus"}, "help"},
      {{"--version", "b.txt"}, "version"},
      {{"--bogus", "--help"}, "wrong: unknown option '--bogus'"},
      {{"--text", "--html", "--help"}, "wrong: option '--html' conflicts with '--text'"},
      // Wrong command lines name the word at fault.
      {{}, "wrong: no bulletin given"},
      {{"--html"}, "wrong: no bulletin given"},
      {{"--", "a", "b"}, "wrong: unexpected argument 'b'"},
      {{"a", "b"}, "wrong: unexpected argument 'b'"},
      {{"--bogus", "b.txt"}, "wrong: unknown option '--bogus'"},
      {{"-x", "b.txt"}, "wrong: unknown option '-x'"},
      {{"-hv"}, "wrong: unknown option '-hv'"},
      {{"--htm", "b.txt"}, "wrong: unknown option '--htm'"},
      {{"--html=yes", "b.txt"}, "wrong: unknown option '--html=yes'"},
      {{"b.txt", "--text", "--html"}, "wrong: option '--html' conflicts with '--text'"},
      {{"--html", "--png", "p", "b"}, "wrong: option '--png' conflicts with '--html'"},
      {{"--png=p", "--text", "b"}, "wrong: option '--text' conflicts with '--png'"},
      {{"--png", "p", "--png", "q", "b"}, "wrong: option '--png' given twice"},
      {{"b.txt", "--png"}, "wrong: option '--png' needs a file to write"},
      {{"--png=", "b.txt"}, "wrong: option '--png' needs a file to write"},
      // A build without pictures has no --png, and says why.
      {{"--png", "p.png", "b.txt"},
       "wrong: option '--png' is not in this build (it was built without libansilove)",
       false},
      {{"--html", "b.txt"}, "show html b.txt", false},
  };
  for (const Case& c : kCases) {
    // The case's words, each after a blank, so that a failure shows which command line it was.
    std::string words;
    for (const std::string_view arg : c.args) words += " " + std::string(arg);
    EXPECT_EQ(Describe(ReadViewCommandLine(c.args, c.pictures)), c.command) << words;
  }
}

// The HTML page's title: the file's name however the path to it was typed.
TEST(ViewCommandLine, TheBulletinsFileNameIsItsPathsLastPart) {
  struct Case {
    std::string_view bulletin;
    std::string_view name;
  };
  // Trailing separators do not count, so "text/longstays/" gives "longstays", yet "/" alone stays
  // "/" rather than becoming empty. Both "-" and "./-" give "-", so the result alone cannot tell
  // standard input from a file of that name. On Windows the backslash and the drive's colon end a
  // folder part too.
  const Case kCases[] = {
      {"b.txt", "b.txt"},
      {"/srv/bbs/text/longstays.txt", "longstays.txt"},
      {"../text/a&b <c>.txt", "a&b <c>.txt"},
      {"text//longstays.txt", "longstays.txt"},
      {"text/longstays/", "longstays"},
      {"-", "-"},
      {"./-", "-"},
      {"/", "/"},
#ifdef _WIN32
      {"C:\\bbs\\text\\longstays.txt", "longstays.txt"},
      {"C:longstays.txt", "longstays.txt"},
      {"C:/bbs\\text/b.txt", "b.txt"},
#else
      // A backslash is a name's own character here.
      {"text\\b.txt", "text\\b.txt"},
#endif
  };
  // The path is added to the message because several cases expect the same name.
  for (const Case& c : kCases) EXPECT_EQ(BulletinFileName(c.bulletin), c.name) << c.bulletin;
}

}  // namespace
}  // namespace longstays::preview
