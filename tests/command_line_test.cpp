/*
 * Checks the viewer's command line at two levels. The first test hands word lists straight to
 * ReadViewCommandLine and compares the resulting ViewCommand, put into words by Describe, with a
 * table. The second starts the built viewer in a scratch folder and compares exit status, standard
 * output and standard error, so the wording of an error is pinned in both tables. A change to an
 * option or message therefore needs its rows updated in each table that holds it.
 */
#include "preview/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "preview/picture.h"
#include "tests/e2e_support.h"

namespace longstays::preview {
namespace {

// The command read back in a short written form.
std::string Describe(const ViewCommand& command) {
  // Help, version and wrong use return at once, so the form, bulletin and picture are read only
  // for kShow.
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
  // The numeric value of the form is the index here, so the names must stand in the order of
  // ViewForm's enumerators, counted from 0. A form added to the enum needs its name at the same
  // place, or the cast picks a wrong name or reads past the end.
  constexpr std::string_view kForms[] = {"ansi", "html", "text", "png"};
  std::string out = "show " + std::string(kForms[static_cast<int>(command.form)]) + " " +
                    std::string(command.bulletin);
  if (command.form == ViewForm::kPng) out += " to " + std::string(command.picture);
  return out;
}

TEST(ViewCommandLine, ReadsTheWordsAsAUnixFilterDoes) {
  struct Case {
    // The words after the program's name, which is itself not among them.
    std::vector<std::string_view> args;
    std::string_view command;
    // Stands for a build that can draw pictures; rows that leave it out get true, so both kinds of
    // build are tested whichever one is compiled.
    bool pictures = true;
  };
  // Repeating an option is fine while it asks for the same thing: "--png p --png=p" passes, but p
  // and then q is "given twice". In a conflict the later option is named first.
  const Case kCases[] = {
      {{"b.txt"}, "show ansi b.txt"},
      {{"--html", "b.txt"}, "show html b.txt"},
      {{"b.txt", "--text"}, "show text b.txt"},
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
    std::string words;
    for (const std::string_view arg : c.args) words += " " + std::string(arg);
    EXPECT_EQ(Describe(ReadViewCommandLine(c.args, c.pictures)), c.command) << words;
  }
}

// A few runs of the built viewer: what the command line chose, it does.
TEST(ViewCommandLine, TheViewerRunsAsTheCommandLineSays) {
  const testing::ScratchDir dir;
  // The text form drops the colour codes, the clear screen and the closing \x01, and ends the line
  // with a bare line feed, so these bytes come out as "|hi|\n".
  testing::WriteFile(dir / "b.txt", "@X07@CLS@@X01|@X03hi@X01|\r\n\x01");
  // A file whose name looks like an option, so that only the words after "--" can reach it.
  testing::WriteFile(dir / "-h", "dash h\r\n");
  const std::string usage =
      "usage: longstays-view [--html | --text | --png FILE] [--] <bulletin | ->\n";
  struct Case {
    std::vector<std::string> args;
    std::string input;  // a file for standard input
    // 0 for a run that did its work, 1 for a bulletin that cannot be read, 2 for a wrong command
    // line, which also prints the usage.
    int status;
    std::string out;
    std::string err;
  };
  const Case kCases[] = {
      {{"--text", "b.txt"}, "", 0, "|hi|\n", ""},
      {{"--text", "-"}, dir / "b.txt", 0, "|hi|\n", ""},
      {{"--text", "--", "-h"}, "", 0, "dash h\n", ""},
      {{"--version"}, "", 0, "longstays-view (longstays) " LONGSTAYS_VERSION "\n", ""},
      {{"--text", "--html", "b.txt"},
       "",
       2,
       "",
       "longstays-view: option '--html' conflicts with '--text'\n" + usage},
      {{"--bogus", "b.txt"}, "", 2, "", "longstays-view: unknown option '--bogus'\n" + usage},
      {{}, "", 2, "", "longstays-view: no bulletin given\n" + usage},
      {{"--text", "missing.txt"},
       "",
       1,
       "",
       "longstays-view: cannot read missing.txt: No such file or directory\n"},
      {{"--text", "-"},
       dir.path,
       1,
       "",
       "longstays-view: cannot read standard input: Is a directory\n"},
  };
  for (const Case& c : kCases) {
    testing::RunOptions options;
    options.command = {LONGSTAYS_VIEW_EXE};
    options.args = c.args;
    options.input = c.input;
    // Running inside the scratch folder lets the rows use bare names, and keeps its changing path
    // out of the expected "cannot read missing.txt" message.
    options.cwd = dir.path;
    const testing::RunResult result = testing::RunLongstays(options);
    std::string words;
    for (const std::string& arg : c.args) words += " " + arg;
    EXPECT_EQ(result.status, c.status) << words;
    EXPECT_EQ(result.out, c.out) << words;
    EXPECT_EQ(result.err, c.err) << words;
  }

  // Help goes to standard output and tells whether this build draws pictures.
  for (const char* help : {"-h", "--help"}) {
    testing::RunOptions options;
    options.command = {LONGSTAYS_VIEW_EXE};
    options.args = {help};
    const testing::RunResult result = testing::RunLongstays(options);
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(result.out.starts_with(usage)) << result.out;
    // Both sides are truth values that must agree: the note is absent exactly when pictures can be
    // drawn. Without them the note is found, the left side is false, and so is CanDrawPictures().
    EXPECT_EQ(result.out.find("--png FILE   not in this build") == std::string::npos,
              CanDrawPictures())
        << result.out;
    EXPECT_EQ(result.err, "");
  }
}

}  // namespace
}  // namespace longstays::preview
