// The sample BBS and test-file makers, run as a sysop runs them: on a fresh folder they make what
// they say, and on a folder that holds a BBS's files they write nothing unless told to.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/e2e_support.h"
#include "tools/call_image.h"

namespace longstays::test {
namespace {

// Every file and folder under `dir`, by its path below it, with a file's bytes ("/" for a folder).
std::map<std::string, std::string> Contents(const std::string& dir) {
  std::map<std::string, std::string> contents;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    const std::string below = std::filesystem::relative(entry.path(), dir).string();
    contents[below] = entry.is_directory() ? "/" : ReadFile(entry.path().string()).value_or("?");
  }
  return contents;
}

RunResult RunTool(const std::string& tool, const std::vector<std::string>& args,
                  const std::string& cwd) {
  RunOptions options;
  options.command = {tool};
  options.args = args;
  options.cwd = cwd;
  return RunLongstays(options);
}

const std::string kBbsFile = "host's own";

struct ToolCase {
  const char* what = "";
  std::string tool{};
  std::vector<std::string> files{};  // made in the scratch folder first ("name/" is a folder)
  std::vector<std::string> args{};   // "DIR/" at the start of a word stands for the scratch folder
  int status = 0;
  std::string out{};  // what standard output starts with; empty: nothing
  std::string err{};  // what standard error starts with; empty: nothing
  /// The files expected afterwards with their size, besides those made first; none for a run
  /// that must leave the folder as it was.
  std::map<std::string, std::size_t> made{};
};

const std::string kSample = MAKE_SAMPLE_BBS_EXE;
const std::string kLastCall = MAKE_LASTCALL_EXE;
const std::string kSampleMade = "sample BBS in";
const std::string kSampleUsage = "usage: make-sample-bbs [--force] DIR\n";
const std::string kLastCallUsage =
    "usage: make-lastcall [--force] FILE COUNT random|descending|equal\n";
constexpr std::size_t kConfigSize = 10000;

const std::map<std::string, std::size_t> kSampleFiles = {
    {"bbs", 0},
    {"bbs/lastcall.dat", tools::kCallRecordSize * 40},
    {"bbs/system", 0},
    {"bbs/system/Config.1", kConfigSize},
    {"bbs/system/Config.2", kConfigSize},
    {"bbs/system/Config.3", kConfigSize},
    {"bbs/system/Config.4", kConfigSize},
};

const std::vector<ToolCase> kToolCases = {
    {.what = "a new folder",
     .tool = kSample,
     .args = {"DIR/bbs"},
     .out = kSampleMade,
     .made = kSampleFiles},
    {.what = "an empty folder",
     .tool = kSample,
     .files = {"bbs/"},
     .args = {"DIR/bbs"},
     .out = kSampleMade,
     .made = kSampleFiles},
    {.what = "a BBS's calls",
     .tool = kSample,
     .files = {"bbs/", "bbs/lastcall.dat"},
     .args = {"DIR/bbs"},
     .status = 1,
     .err = "make-sample-bbs: "},
    // The run finds the calls under any case, so the sample's would take their place.
    {.what = "a BBS's calls in capitals",
     .tool = kSample,
     .files = {"bbs/", "bbs/LASTCALL.DAT"},
     .args = {"DIR/bbs"},
     .status = 1,
     .err = "make-sample-bbs: "},
    {.what = "a BBS's system folder",
     .tool = kSample,
     .files = {"bbs/", "bbs/system/", "bbs/system/Config.1"},
     .args = {"DIR/bbs"},
     .status = 1,
     .err = "make-sample-bbs: "},
    {.what = "--force over a BBS",
     .tool = kSample,
     .files = {"bbs/", "bbs/system/", "bbs/lastcall.dat"},
     .args = {"--force", "DIR/bbs"},
     .out = kSampleMade,
     .made = kSampleFiles},
    {.what = "-h", .tool = kSample, .args = {"-h"}, .out = kSampleUsage},
    {.what = "--help", .tool = kSample, .args = {"--help"}, .out = kSampleUsage},
    {.what = "no folder", .tool = kSample, .status = 2, .err = kSampleUsage},
    {.what = "two folders",
     .tool = kSample,
     .args = {"DIR/a", "DIR/b"},
     .status = 2,
     .err = kSampleUsage},
    {.what = "an unknown option",
     .tool = kSample,
     .args = {"--fast", "DIR/bbs"},
     .status = 2,
     .err = kSampleUsage},

    {.what = "a new file",
     .tool = kLastCall,
     .args = {"DIR/calls.dat", "3", "equal"},
     .made = {{"calls.dat", tools::kCallRecordSize * 3}}},
    {.what = "an existing file",
     .tool = kLastCall,
     .files = {"lastcall.dat"},
     .args = {"DIR/lastcall.dat", "3", "random"},
     .status = 1,
     .err = "make-lastcall: "},
    {.what = "--force over a file",
     .tool = kLastCall,
     .files = {"lastcall.dat"},
     .args = {"--force", "DIR/lastcall.dat", "2", "descending"},
     .made = {{"lastcall.dat", tools::kCallRecordSize * 2}}},
    {.what = "-h", .tool = kLastCall, .args = {"-h"}, .out = kLastCallUsage},
    {.what = "--help", .tool = kLastCall, .args = {"--help"}, .out = kLastCallUsage},
    {.what = "a count that is no number",
     .tool = kLastCall,
     .args = {"DIR/calls.dat", "1O", "random"},
     .status = 2,
     .err = kLastCallUsage},
    {.what = "an unknown order",
     .tool = kLastCall,
     .args = {"DIR/calls.dat", "3", "sideways"},
     .status = 2,
     .err = kLastCallUsage},
    {.what = "a word short",
     .tool = kLastCall,
     .args = {"DIR/calls.dat", "3"},
     .status = 2,
     .err = kLastCallUsage},
};

TEST(Tools, MakeWhatTheySayAndNeverWriteOverABbsUnlessForced) {
  for (const ToolCase& c : kToolCases) {
    SCOPED_TRACE(std::filesystem::path(c.tool).filename().string() + ", " + c.what);
    const ScratchDir dir;
    for (const std::string& name : c.files) {
      if (name.ends_with("/")) {
        std::filesystem::create_directory(dir / name);
      } else {
        WriteFile(dir / name, kBbsFile);
      }
    }
    std::vector<std::string> args;
    for (const std::string& arg : c.args) {
      args.push_back(arg.starts_with("DIR/") ? dir / arg.substr(4) : arg);
    }
    const std::map<std::string, std::string> before = Contents(dir.path);

    // Run in the scratch folder, so that a word taken for a folder's name shows there.
    const RunResult result = RunTool(c.tool, args, dir.path);
    EXPECT_EQ(result.status, c.status);
    EXPECT_TRUE(result.out.starts_with(c.out)) << result.out;
    EXPECT_TRUE(result.err.starts_with(c.err)) << result.err;
    if (c.out.empty()) {
      EXPECT_EQ(result.out, "");
    }
    if (c.err.empty()) {
      EXPECT_EQ(result.err, "");
    }

    const std::map<std::string, std::string> after = Contents(dir.path);
    if (c.made.empty()) {
      EXPECT_EQ(after, before) << "the folder was changed";
      continue;
    }
    for (const auto& [name, size] : c.made) {
      const auto found = after.find(name);
      ASSERT_NE(found, after.end()) << name << " was not made";
      if (found->second != "/") {
        EXPECT_EQ(found->second.size(), size) << name;
      }
    }
    for (const auto& [name, bytes] : after) {
      EXPECT_TRUE(c.made.contains(name) || before.contains(name)) << name << " was made too";
      if (c.made.contains(name)) {
        EXPECT_NE(bytes, kBbsFile) << name << " was not replaced";
      }
    }
  }
}

// Every node the sample makes can be run.
TEST(Tools, SampleBbsServesNodesOneToFour) {
  const ScratchDir dir;
  ASSERT_EQ(RunTool(kSample, {dir / "bbs"}, dir.path).status, 0);
  for (const std::string node : {"1", "2", "3", "4"}) {
    RunOptions run;
    run.args = {node, "bulletin" + node + ".txt", "10"};
    run.system = dir / "bbs/system";
    run.cwd = dir / "bbs";
    const RunResult result = RunLongstays(run);
    EXPECT_EQ(result.status, 0) << "node " << node << ": " << result.err << result.out;
  }
}

}  // namespace
}  // namespace longstays::test
