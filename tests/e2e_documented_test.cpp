// The commands README.md, the guides in docs/ and the manual pages give, run exactly as written on
// a sample BBS, and the few that a scratch folder cannot run, each listed with why.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/support/e2e_support.h"

namespace longstays::test {
namespace {

struct DocumentedCommand {
  std::string where;  // the file and line that gives it
  std::string command;
};

// A manual page's line as its reader sees it: roff's escaped minus and backslash undone.
std::string Unescaped(const std::string& line) {
  return Filled(Filled(Filled(line, "\\-", "-"), "\\e", "\\"), "\\&", "");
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

// A sample BBS in `bbs`, and `scratch`/bin for the front of PATH: `longstays` starts the program
// under test, `longstays-view` is this build's viewer as the main package holds it, which finds
// its picture helper beside itself in the build folder, as a sysop runs it from a build.
void MakeSampleBbsAndPrograms(const std::string& scratch, const std::string& bbs) {
  RunOptions make;
  make.command = {MAKE_SAMPLE_BBS_EXE};
  make.args = {bbs};
  ASSERT_EQ(RunLongstays(make).status, 0);
  const std::string folder = scratch + "/bin";
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  std::string script = "#!/bin/sh\nexec";
  for (const std::string& word : ProgramCommand()) script += " '" + word + "'";
  script += " \"$@\"\n";
  WriteFile(folder + "/longstays", script);
  ASSERT_EQ(::chmod((folder + "/longstays").c_str(), 0755), 0);
  std::filesystem::create_symlink(LONGSTAYS_MAIN_VIEW_EXE, folder + "/longstays-view");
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
  if (ProgramIsWindowsBuild()) {
    GTEST_SKIP() << LinuxOnly("the documents' commands are a POSIX shell's");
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
  const std::string headings = Lines(Visible(kBulletinHeader))[6];
  const std::regex run_words(R"(longstays (\S+) /dev/stdout (\S+))");

  for (const DocumentedCommand& c : commands) {
    SCOPED_TRACE(c.where + ": " + c.command);
    std::smatch words;
    ASSERT_TRUE(std::regex_search(c.command, words, run_words));
    const ScratchDir scratch;
    const std::string bbs = scratch / "bbs";
    MakeSampleBbsAndPrograms(scratch.path, bbs);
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
    EXPECT_NE(result.err.find(kCreating), std::string::npos)
        << "the console is not on standard error:\n"
        << result.err;
    EXPECT_EQ(NamesIn(bbs), names) << "the dry run made or left a file";
  }
}

// ---- Every documented command ------------------------------------------------------------------

// The commands a sysop is given, in code blocks, in the command column of a table and in a manual
// page's EXAMPLES (its POSIX lines: the Windows stage runs the Windows ones under Wine's cmd).
std::vector<DocumentedCommand> DocumentedCommands() {
  const std::filesystem::path source = LONGSTAYS_SOURCE_DIR;
  std::vector<std::filesystem::path> documents = {source / "README.md"};
  for (const char* folder : {"docs", "man"}) {
    for (const auto& entry : std::filesystem::directory_iterator(source / folder)) {
      const std::string extension = entry.path().extension().string();
      if (extension == ".md" || extension == ".in") documents.push_back(entry.path());
    }
  }
  std::sort(documents.begin(), documents.end());
  std::vector<DocumentedCommand> commands;
  for (const std::filesystem::path& document : documents) {
    std::ifstream in(document);
    EXPECT_TRUE(in) << "cannot read " << document;
    const bool page = document.extension() == ".in";
    bool in_code = false, in_examples = false, in_windows = false, in_unit = false;
    std::size_t command_column = std::string::npos;
    int number = 0;
    std::string pending;  // a line continued with a backslash
    for (std::string line; std::getline(in, line);) {
      ++number;
      const std::string where = document.filename().string() + ":" + std::to_string(number);
      if (page) {
        if (line.starts_with(".SH ")) in_examples = line == ".SH EXAMPLES";
        if (line == ".\\\" {windows") in_windows = true;
        if (line == ".\\\" }") in_windows = false;
        // A systemd unit's lines are no commands: DocumentedUnitCommands takes them.
        if (line == ".\\\" {unit" || line == ".\\\" unit}") in_unit = line == ".\\\" {unit";
        if (line == ".nf" || line == ".fi") in_code = line == ".nf";
        if (in_examples && in_code && !in_windows && !in_unit && line != ".nf") {
          // A here-document's lines belong to the command that opens it.
          if (!pending.empty()) {
            pending += "\n" + Unescaped(line);
            if (line != "END") continue;
            commands.push_back({where, pending});
            pending.clear();
          } else if (line.find("<<'END'") != std::string::npos) {
            pending = Unescaped(line);
          } else {
            commands.push_back({where, Unescaped(line)});
          }
        }
        continue;
      }
      if (line.starts_with("```")) {
        in_code = !in_code;
        in_unit = line == "```ini";
        continue;
      }
      if (in_code && !in_unit) {
        if (line.ends_with("\\")) {
          pending += line.substr(0, line.size() - 1);
          continue;
        }
        commands.push_back({where, pending + line});
        pending.clear();
        continue;
      }
      // A table's cells, split at the bars that are not written \|.
      if (!line.starts_with("|")) {
        command_column = std::string::npos;
        continue;
      }
      std::vector<std::string> cells(1);
      for (std::size_t i = 1; i < line.size(); ++i) {
        if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == '|') {
          cells.back() += '|';
          ++i;
        } else if (line[i] == '|') {
          cells.emplace_back();
        } else {
          cells.back() += line[i];
        }
      }
      for (std::size_t i = 0; i < cells.size() && command_column == std::string::npos; ++i) {
        if (cells[i] == " command ") command_column = i;
      }
      if (command_column >= cells.size()) continue;
      const std::string& cell = cells[command_column];
      if (cell.size() > 4 && cell.starts_with(" `") && cell.ends_with("` ")) {
        commands.push_back({where, cell.substr(2, cell.size() - 4)});
      }
    }
  }
  return commands;
}

// The bulletins of the week, the month and all time that a sysop copies: crontab lines that make
// a scratch folder of the calls ranked, or add to the history first.
constexpr char kRecipe[] =
    R"([0-9]+ [0-9]+ \* \* \* cd /srv/bbs && (d=|longstays-calls --add-to ))";

// The documented commands that no test runs, and why; every other one is run below, so a new
// command is either run or listed here on purpose.
struct NotRun {
  const char* pattern;  // matched from the command's start
  const char* why;
};
constexpr NotRun kNotRun[] = {
    {R"(bash (tools/(try-sample|install-deps)|tests/run-all)\.sh)",
     "installs packages with apt, as root or through sudo"},
    {R"((sudo |ssh |scp ))", "installs a package or reaches another machine (the Pi)"},
    {R"((cmake |\(cd build-\S+ && cpack|lintian |dpkg ))",
     "builds, packages or installs the project, or needs root: the tests run inside a build"},
    {R"((xargs rm < build/install_manifest|rmdir /usr/local))", "removes an install, as root"},
    {R"(man longstays)", "reads the installed manual page"},
    {R"(longstays <Node>)", "the usage line, not a command"},
    {R"((cd /d |set SYSTEM=|C:\\))",
     "a line of a BAT file: the Windows stage runs docs/windows.md's under Wine's cmd"},
    {R"(schtasks )", "needs Windows' Task Scheduler"},
    {R"(sqlite3 calls\.db <<)",
     "reads the calls.csv an example before it writes: "
     "E2eCalls.TheManualsSortingExamplesGiveTheBulletinsOrder runs the examples in their order"},
    {R"((longstays-calls --exclude Sysop --records > |cd )DIR[/ ])",
     "names no folder: E2eCalls.RecordsMakeABulletinWithoutTheExcludedCalls runs it with one"},
    {kRecipe,
     "ranks the calls of days before today: E2eDocumented.TheRecipesMakeTheirBulletins runs it on "
     "calls dated so"},
};

// A documented command as it runs in `scratch`: the BBS is scratch's sample, the build's programs
// are on PATH, a pager is cat, and a crontab line is its command.
std::string AsRunHere(std::string command, const std::string& scratch) {
  static const std::regex cron(R"(^[0-9*]+ [0-9*]+ \* \* \* (.*)$)");
  std::smatch fields;
  if (std::regex_match(command, fields, cron)) command = Filled(fields[1], "\\%", "%");
  command = Filled(command, "/usr/bin/longstays", "longstays");
  command = Filled(command, "/srv/bbs", scratch + "/sample");
  command = Filled(command, "/var/www/html/", scratch + "/");
  command = std::regex_replace(command, std::regex(R"(\| less -[RS])"), "| cat");
  command =
      std::regex_replace(command, std::regex(R"((^|[ (])sample/)"), "$1" + scratch + "/sample/");
  const std::string build = std::filesystem::path(MAKE_SAMPLE_BBS_EXE).parent_path().string();
  return std::regex_replace(command, std::regex(R"((^|[ (])build/)"), "$1" + build + "/");
}

// Each documented command runs, through bash with pipefail from the folder of a sample BBS (with
// bulletin.txt, as try-sample.sh leaves it, and an old text/LONGSTAY.BBS), ends with 0, and makes
// what it says: the bulletin it names, the file its output goes to, or some output.
TEST(E2eDocumented, EveryCommandRunsOrIsListedWithWhy) {
  if (ProgramIsWindowsBuild()) {
    GTEST_SKIP() << LinuxOnly("the documents' commands are a POSIX shell's");
  }
  const std::vector<DocumentedCommand> commands = DocumentedCommands();
  std::map<std::string, int> run_in;  // document: commands run
  std::set<const NotRun*> used;
  for (const DocumentedCommand& c : commands) {
    SCOPED_TRACE(c.where + ": " + c.command);
    const NotRun* listed = nullptr;
    for (const NotRun& rule : kNotRun) {
      if (std::regex_search(c.command, std::regex(std::string("^") + rule.pattern))) listed = &rule;
    }
    if (listed != nullptr) {
      used.insert(listed);
      continue;
    }
    ++run_in[c.where.substr(0, c.where.find(':'))];
    const ScratchDir scratch;
    const std::string sample = scratch / "sample";
    MakeSampleBbsAndPrograms(scratch.path, sample);
    if (HasFatalFailure()) return;
    ASSERT_EQ(::mkdir((sample + "/text").c_str(), 0755), 0);
    std::filesystem::create_symlink(LONGSTAYS_CALLS_EXE, scratch / "bin/longstays-calls");
    if (HasFatalFailure()) return;
    ViewOfABulletinFile(sample, "1", "10", sample + "/bulletin.txt");
    const std::optional<std::string> bulletin = ReadFile(sample + "/bulletin.txt");
    ASSERT_TRUE(bulletin.has_value());
    WriteFile(sample + "/text/LONGSTAY.BBS", "last night's bulletin\r\n\x01");

    const std::string command = AsRunHere(c.command, scratch.path);
    // What the command makes: the bulletin it names, the file it writes or its output.
    std::smatch words;
    std::string made;
    const bool draws = c.command.find("--png") != std::string::npos;
    if (std::regex_search(command, words, std::regex(R"(longstays 1 (\S+) 10)")) &&
        words[1] != "/dev/stdout") {
      made = words[1].str().starts_with("/") ? words[1].str() : sample + "/" + words[1].str();
    } else if (std::regex_search(command, words, std::regex(R"((--png|--xlsx|>) (\S+))"))) {
      made = words[2].str().starts_with("/") ? words[2].str() : sample + "/" + words[2].str();
    }
    const char* path = std::getenv("PATH");
    RunOptions run;
    run.command = {"/usr/bin/env", "PATH=" + (scratch / "bin") + ":" + (path ? path : ""),
                   "bash",         "-o",
                   "pipefail",     "-c",
                   command};
    run.cwd = sample;
    const RunResult result = RunLongstays(run);
    if (draws && !LONGSTAYS_VIEW_DRAWS) {
      EXPECT_EQ(result.status, 2) << "a build that draws no picture refuses --png";
      continue;
    }
    EXPECT_EQ(result.status, 0) << command << "\n" << result.err;
    EXPECT_EQ(result.err.find("Runtime error"), std::string::npos) << result.err;
    EXPECT_EQ(result.out.find("Runtime error"), std::string::npos) << result.out;
    if (made.empty()) {
      EXPECT_FALSE(result.out.empty()) << "the command showed nothing";
      continue;
    }
    const std::optional<std::string> file = ReadFile(made);
    ASSERT_TRUE(file.has_value()) << "the command made no " << made;
    if (made.ends_with(".BBS")) {
      EXPECT_TRUE(*file == *bulletin) << "the bulletin is not the sample's:\n" << *file;
    } else if (draws) {
      EXPECT_TRUE(file->starts_with("\x89PNG")) << made << " is no PNG picture";
    } else if (made.ends_with(".xlsx")) {
      EXPECT_TRUE(file->starts_with("PK")) << made << " is no workbook";
    } else {
      EXPECT_FALSE(file->empty()) << made << " is empty";
    }
  }
  // Each kind of command the documents give is among those run, and every rule still lists one.
  for (const char* document : {"README.md", "preview.md", "calls.md", "sample.md", "longstays.1.in",
                               "longstays-view.1.in", "longstays-calls.1.in"}) {
    EXPECT_GT(run_in[document], 0) << document << " gives no command that runs any more";
  }
  for (const NotRun& rule : kNotRun) {
    EXPECT_TRUE(used.contains(&rule))
        << "no document gives a command like " << rule.pattern << " any more (" << rule.why << ")";
  }
}

// ---- The recipes ------------------------------------------------------------------------------

// The commands of the systemd units that the documents give (the manual's between `.\" {unit`
// and `.\" unit}`, docs/' in ```ini blocks): each ExecStartPost= line, as written.
std::vector<DocumentedCommand> DocumentedUnitCommands() {
  const std::filesystem::path source = LONGSTAYS_SOURCE_DIR;
  std::vector<DocumentedCommand> commands;
  for (const std::filesystem::path& document :
       {source / "docs/calls.md", source / "man/longstays-calls.1.in"}) {
    std::ifstream in(document);
    EXPECT_TRUE(in) << "cannot read " << document;
    const bool page = document.extension() == ".in";
    bool in_unit = false;
    int number = 0;
    for (std::string line; std::getline(in, line);) {
      ++number;
      if (line == (page ? ".\\\" {unit" : "```ini")) in_unit = true;
      if (line == (page ? ".\\\" unit}" : "```")) in_unit = false;
      if (in_unit && line.starts_with("ExecStartPost=")) {
        commands.push_back({document.filename().string() + ":" + std::to_string(number),
                            page ? Unescaped(line) : line});
      }
    }
  }
  return commands;
}

// An ExecStartPost= line's shell command as systemd hands it to /bin/sh: the words of
// `/bin/sh -c '...'`, each $$ a $. Empty when the line is not of that form.
std::string UnitShellCommand(const std::string& line) {
  const std::string head = "ExecStartPost=/bin/sh -c '";
  if (!line.starts_with(head) || !line.ends_with("'")) return "";
  return Filled(line.substr(head.size(), line.size() - head.size() - 1), "$$", "$");
}

// The recipes, each crontab line and each unit's command, run as cron and systemd run them (sh,
// the BBS's folder the unit's WorkingDirectory= and its SYSTEM the unit's Environment=), twice,
// on a BBS whose calls are dated from today back: each writes the bulletin it names, of the calls
// of its days less the sysop's, keeps the history's calls once, and leaves no scratch folder.
TEST(E2eDocumented, TheRecipesMakeTheirBulletins) {
  if (ProgramIsWindowsBuild()) {
    GTEST_SKIP() << LinuxOnly("the documents' commands are a POSIX shell's");
  }
  struct Recipe {
    std::string where;
    std::string command;  // for sh -c, /srv/bbs still in it
    bool sets_system;     // a crontab line sets SYSTEM itself; a unit has the service's
  };
  std::vector<Recipe> recipes;
  for (const DocumentedCommand& c : DocumentedCommands()) {
    std::smatch fields;
    if (!std::regex_search(c.command, std::regex(std::string("^") + kRecipe))) continue;
    ASSERT_TRUE(
        std::regex_match(c.command, fields, std::regex(R"(^[0-9]+ [0-9]+ \* \* \* (.*)$)")));
    recipes.push_back({c.where, fields[1], true});
  }
  for (const DocumentedCommand& c : DocumentedUnitCommands()) {
    const std::string command = UnitShellCommand(c.command);
    EXPECT_FALSE(command.empty()) << c.where << ": " << c.command;
    recipes.push_back({c.where, "cd /srv/bbs && " + command, false});
  }
  // The week's, the month's and the all-time bulletin, in the manual and in docs/calls.md, each
  // for cron and for systemd.
  ASSERT_EQ(recipes.size(), 12u);

  struct Bulletin {
    const char* name;
    std::vector<std::string> shown;  // the callers it ranks
  };
  const Bulletin kBulletins[] = {
      {"WEEKLONG.BBS", {"Wren", "Night Owl"}},
      {"MONTHLNG.BBS", {"Wren", "Night Owl", "Dot Matrix", "Insomniac Ivy"}},
      {"ALLTIME.BBS", {"Wren", "Night Owl", "Dot Matrix", "Insomniac Ivy", "Old Timer"}},
  };
  const std::vector<std::string> kEveryCaller = {"Wren",          "Night Owl", "Dot Matrix",
                                                 "Insomniac Ivy", "Old Timer", "Sysop"};
  for (const Recipe& recipe : recipes) {
    SCOPED_TRACE(recipe.where + ": " + recipe.command);
    // A day that ends while the recipe runs moves its window: made again then.
    for (int tries = 0; tries < 2; ++tries) {
      const std::string today = LocalDate(0);
      const ScratchDir scratch;
      const std::string bbs = scratch / "bbs";
      MakeSampleBbsAndPrograms(scratch.path, bbs);
      if (HasFatalFailure()) return;
      std::filesystem::create_symlink(LONGSTAYS_CALLS_EXE, scratch / "bin/longstays-calls");
      for (const char* folder : {"text", "tmp"}) {
        std::filesystem::create_directory(folder == std::string("tmp") ? scratch / "tmp"
                                                                       : bbs + "/" + folder);
      }
      const std::vector<tools::Call> calls = {
          {"Sysop", "Local", LocalDate(0), "00:00:00", "08:00:00", 28800},
          {"Wren", "Port Amble", LocalDate(0), "09:00:00", "09:30:00", 1800},
          {"Night Owl", "Harbor City", LocalDate(6), "21:03:10", "22:33:10", 5400},
          {"Dot Matrix", "Ridgewater", LocalDate(7), "16:10:10", "17:50:10", 6000},
          {"Insomniac Ivy", "Port Amble", LocalDate(29), "00:45:00", "11:02:30", 37050},
          {"Old Timer", "Ridgewater", LocalDate(400), "12:00:00", "13:00:00", 3600},
          {"Sysop", "Local", LocalDate(20), "00:00:00", "09:00:00", 32400},
      };
      WriteFile(bbs + "/lastcall.dat", CallsImage(calls));

      const char* path = std::getenv("PATH");
      RunOptions run;
      run.command = {"/usr/bin/env", "PATH=" + (scratch / "bin") + ":" + (path ? path : ""),
                     "TMPDIR=" + (scratch / "tmp")};
      if (!recipe.sets_system) run.command.push_back("SYSTEM=" + bbs + "/system");
      run.command.insert(run.command.end(),
                         {"/bin/sh", "-c", Filled(recipe.command, "/srv/bbs", bbs)});
      run.cwd = bbs;
      // Every night, and again after a restart: the same bulletin, and no call twice.
      const RunResult first = RunLongstays(run);
      const RunResult again = RunLongstays(run);
      if (LocalDate(0) != today) continue;
      EXPECT_EQ(first.status, 0) << first.err;
      EXPECT_EQ(again.status, 0) << again.err;
      EXPECT_EQ(NamesIn(scratch / "tmp"), std::set<std::string>{}) << "a scratch folder was left";

      std::smatch words;
      ASSERT_TRUE(std::regex_search(recipe.command, words,
                                    std::regex(R"(longstays 1 /srv/bbs/text/(\S+) 10)")));
      const Bulletin* bulletin = nullptr;
      for (const Bulletin& b : kBulletins) {
        if (words[1] == b.name) bulletin = &b;
      }
      ASSERT_NE(bulletin, nullptr) << "an unknown bulletin " << words[1];
      const std::optional<std::string> written = ReadFile(bbs + "/text/" + bulletin->name);
      ASSERT_TRUE(written.has_value()) << "no " << bulletin->name;
      const std::string shown = Visible(*written);
      for (const std::string& caller : kEveryCaller) {
        const bool ranked = std::find(bulletin->shown.begin(), bulletin->shown.end(), caller) !=
                            bulletin->shown.end();
        EXPECT_EQ(shown.find("| " + caller) != std::string::npos, ranked)
            << caller << (ranked ? " is not" : " is") << " on " << bulletin->name << ":\n"
            << shown;
      }
      if (recipe.command.find("--add-to CALLHIST.DAT") != std::string::npos) {
        EXPECT_EQ(ReadFile(bbs + "/CALLHIST.DAT"), CallsImage(calls))
            << "the history does not hold every call once";
      }
      break;
    }
  }
}

}  // namespace
}  // namespace longstays::test
