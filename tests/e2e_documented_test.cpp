// The commands README.md, the guides in docs/ and the manual pages give, run exactly as written on
// a sample BBS.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/support/e2e_support.h"

namespace longstays {
namespace {

using testing::Filled;
using testing::NamesIn;
using testing::RunLongstays;
using testing::RunOptions;
using testing::RunResult;
using testing::ScratchDir;
using testing::WriteFile;

struct DocumentedCommand {
  std::string where;  // the file and line that gives it
  std::string command;
};

// A manual page's line as its reader sees it: roff's escaped minus and backslash undone.
std::string Unescaped(const std::string& line) {
  return Filled(Filled(line, "\\-", "-"), "\\e", "\\");
}

// Every line of README.md, docs/ and the manual pages that pipes a bulletin written to /dev/stdout
// into the viewer: the dry runs and previews they document.
std::vector<DocumentedCommand> DryRunCommands() {
  const std::filesystem::path source = LONGSTAYS_SOURCE_DIR;
  std::vector<std::filesystem::path> documents = {source / "README.md"};
  for (const auto& entry : std::filesystem::directory_iterator(source / "docs")) {
    if (entry.path().extension() == ".md") documents.push_back(entry.path());
  }
  for (const auto& entry : std::filesystem::directory_iterator(source / "man")) {
    if (entry.path().extension() == ".in") documents.push_back(entry.path());
  }
  std::vector<DocumentedCommand> commands;
  for (const std::filesystem::path& document : documents) {
    std::ifstream in(document);
    EXPECT_TRUE(in) << "cannot read " << document;
    int number = 0;
    for (std::string line; std::getline(in, line);) {
      ++number;
      if (document.extension() == ".in") line = Unescaped(line);
      // A line of prose that names both is not a command; README quotes those in backticks.
      if (line.find("longstays-view") == std::string::npos ||
          line.find("/dev/stdout") == std::string::npos || line.find('`') != std::string::npos) {
        continue;
      }
      commands.push_back(
          {document.filename().string() + ":" + std::to_string(number), std::move(line)});
    }
  }
  return commands;
}

// A folder for the front of PATH: `longstays` starts the program under test, `longstays-view` is
// this build's viewer.
void MakeProgramFolder(const std::string& folder) {
  std::string script = "#!/bin/sh\nexec";
  for (const std::string& word : testing::ProgramCommand()) script += " '" + word + "'";
  script += " \"$@\"\n";
  WriteFile(folder + "/longstays", script);
  ASSERT_EQ(::chmod((folder + "/longstays").c_str(), 0755), 0);
  std::filesystem::create_symlink(LONGSTAYS_VIEW_EXE, folder + "/longstays-view");
}

// The viewer's text of the bulletin that a run with `node` and `count` writes to a file.
std::string ViewOfABulletinFile(const std::string& bbs, const std::string& node,
                                const std::string& count, const std::string& file) {
  RunOptions run;
  run.args = {node, file, count};
  run.system = bbs + "/system";
  run.cwd = bbs;
  const RunResult written = RunLongstays(run);
  EXPECT_EQ(written.status, 0) << written.out;
  RunOptions view;
  view.command = {LONGSTAYS_VIEW_EXE};
  view.args = {"--text", file};
  const RunResult shown = RunLongstays(view);
  EXPECT_EQ(shown.status, 0) << shown.err;
  return shown.out;
}

// Each documented dry run, through sh -c with /srv/bbs a sample BBS, shows in the viewer what the
// same run writes to a file, and leaves the BBS folder as it was.
TEST(E2eDocumented, DryRunsShowTheBulletinAndWriteNoFile) {
  if (testing::ProgramIsWindowsBuild()) {
    GTEST_SKIP() << testing::LinuxOnly("the documents' commands are a POSIX shell's");
  }
  const std::vector<DocumentedCommand> commands = DryRunCommands();
  std::set<std::string> documents;
  for (const DocumentedCommand& c : commands)
    documents.insert(c.where.substr(0, c.where.find(':')));
  EXPECT_TRUE(documents.contains("README.md")) << "README.md gives no dry run any more";
  EXPECT_TRUE(documents.contains("preview.md")) << "docs/preview.md gives no dry run any more";
  EXPECT_TRUE(documents.contains("longstays-view.1.in"))
      << "longstays-view(1) gives no dry run any more";
  // The table's heading row, the seventh line of the header.
  const std::string headings = testing::Lines(testing::Visible(testing::kBulletinHeader))[6];
  const std::regex run_words(R"(longstays (\S+) /dev/stdout (\S+))");

  for (const DocumentedCommand& c : commands) {
    SCOPED_TRACE(c.where + ": " + c.command);
    std::smatch words;
    ASSERT_TRUE(std::regex_search(c.command, words, run_words));
    const ScratchDir scratch;
    const std::string bbs = scratch / "bbs";
    RunOptions make;
    make.command = {MAKE_SAMPLE_BBS_EXE};
    make.args = {bbs};
    ASSERT_EQ(RunLongstays(make).status, 0);
    ASSERT_EQ(::mkdir((scratch / "bin").c_str(), 0755), 0);
    MakeProgramFolder(scratch / "bin");
    if (HasFatalFailure()) return;
    const std::string expected =
        ViewOfABulletinFile(bbs, words[1], words[2], scratch / "bulletin.txt");
    const std::set<std::string> names = NamesIn(bbs);

    const char* path = std::getenv("PATH");
    RunOptions dry;
    dry.command = {"/usr/bin/env", "PATH=" + (scratch / "bin") + ":" + (path ? path : ""), "sh",
                   "-c", Filled(c.command, "/srv/bbs", bbs)};
    dry.cwd = scratch.path;
    const RunResult result = RunLongstays(dry);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find(headings), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find("Runtime error"), std::string::npos) << result.out;
    EXPECT_EQ(result.err.find("Runtime error"), std::string::npos) << result.err;
    EXPECT_TRUE(result.out == expected) << "the viewer showed:\n" << result.out;
    EXPECT_NE(result.err.find(testing::kCreating), std::string::npos)
        << "the console is not on standard error:\n"
        << result.err;
    EXPECT_EQ(NamesIn(bbs), names) << "the dry run made or left a file";
  }
}

}  // namespace
}  // namespace longstays
