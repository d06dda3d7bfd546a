// The node configuration check: the node's file must be there, readable, and hold a full record.
#include "host/node_config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "tests/e2e_support.h"
#include "tools/call_image.h"

namespace longstays {
namespace {

using testing::BannerText;
using testing::Exists;
using testing::kCreating;
using testing::kGetting;
using testing::kOk;
using testing::NotFoundLine;
using testing::RunLongstays;
using testing::RunOptions;
using testing::RunResult;
using testing::ScratchBbs;
using testing::ScratchDir;
using testing::WriteFile;

const std::vector<tools::Call> kOneCall = {{"A", "B", "C", "D", "E", 60}};

TEST(ConfigPath, JoinsTheFolderAndTheNodeAsTheyStand) {
  EXPECT_EQ(ConfigPath("/srv/bbs/system", "3"), "/srv/bbs/system/Config.3");
  EXPECT_EQ(ConfigPath("/srv/bbs/system/", "3"), "/srv/bbs/system//Config.3");
  EXPECT_EQ(ConfigPath("", "12x"), "/Config.12x");
  EXPECT_EQ(ConfigPath("Sys", "a"), "Sys/Config.a");
}

TEST(FileExists, OnlyAReadableFileCounts) {
  ScratchDir dir;
  WriteFile(dir / "file", "x");
  ASSERT_EQ(::mkdir((dir / "folder").c_str(), 0777), 0);
  EXPECT_TRUE(FileExists(dir / "file"));
  EXPECT_FALSE(FileExists(""));
  EXPECT_FALSE(FileExists(dir / "absent"));
  EXPECT_FALSE(FileExists(dir / "folder"));
  EXPECT_FALSE(FileExists(dir / "absent-folder/file"));
  EXPECT_FALSE(FileExists(dir / "file/below-a-file"));
}

const std::string kRanOn = kGetting + kOk + kCreating;

TEST(NodeCheck, TableOfConfigurationFiles) {
  struct ConfigCase {
    const char* what;
    std::string node;
    std::string file;  // name made in the system folder; empty: none
    int size;          // bytes in it; -1: make a folder of that name
    int status;
    std::string out;  // standard output
    bool went_on;     // the run went past the check (ranked the calls)
  };
  const ConfigCase cases[] = {
      {"absent", "3", "", 0, 100, "", false},
      {"empty", "3", "Config.3", 0, 100, "Runtime error 100 at 0004:0002.\r\n", false},
      {"one byte short", "3", "Config.3", 9999, 100, "Runtime error 100 at 0004:0002.\r\n", false},
      {"one record", "3", "Config.3", 10000, 0, "", true},
      {"two and a half records", "3", "Config.3", 25000, 0, "", true},
      {"a folder", "3", "Config.3", -1, 100, "", false},
      {"letter node", "A", "Config.A", 10000, 0, "", true},
      {"node not a number", "12x", "Config.12x", 10000, 0, "", true},
      {"upper-case file", "3", "CONFIG.3", 10000, 0, "", true},
      {"other node's file only", "3", "Config.4", 10000, 100, "", false},
  };
  for (const ConfigCase& c : cases) {
    ScratchBbs bbs(kOneCall);
    if (c.size < 0) {
      ASSERT_EQ(::mkdir((bbs.system_dir() + "/" + c.file).c_str(), 0777), 0);
    } else if (!c.file.empty()) {
      WriteFile(bbs.system_dir() + "/" + c.file,
                std::string(static_cast<std::size_t>(c.size), 'k'));
    }
    const RunResult result = bbs.Run({c.node, "out.txt", "10"});
    EXPECT_EQ(result.status, c.status) << c.what;
    EXPECT_EQ(result.out, c.out) << c.what;
    EXPECT_EQ(Exists(bbs.dir / "out.txt"), c.went_on) << c.what;
    if (c.went_on) {
      EXPECT_EQ(result.err.substr(0, BannerText().size() + kRanOn.size()), BannerText() + kRanOn)
          << c.what;
    } else if (c.out.empty()) {
      EXPECT_EQ(result.err, BannerText() + NotFoundLine(bbs.system_dir() + "/Config." + c.node))
          << c.what;
    } else {
      EXPECT_EQ(result.err, BannerText()) << c.what;
    }
  }
}

TEST(NodeCheck, MessageShowsThePathAsBuilt) {
  struct PathCase {
    const char* what;
    std::optional<std::string> system;
    std::string expected_path;
  };
  ScratchBbs bbs(kOneCall);
  const std::string node = "no-such-node-here";
  const PathCase cases[] = {
      {"unset", std::nullopt, "/Config." + node},
      {"empty", std::string(), "/Config." + node},
      {"ending in a slash", bbs.system_dir() + "/", bbs.system_dir() + "//Config." + node},
      {"missing folder", bbs.dir / "nowhere", bbs.dir / "nowhere/Config." + node},
  };
  for (const PathCase& c : cases) {
    RunOptions options = bbs.Options({node, "out.txt", "10"});
    options.system = c.system;
    const RunResult result = RunLongstays(options);
    EXPECT_EQ(result.status, 100) << c.what;
    EXPECT_EQ(result.err, BannerText() + NotFoundLine(c.expected_path)) << c.what;
    EXPECT_FALSE(Exists(bbs.dir / "out.txt")) << c.what;
  }
}

TEST(NodeCheck, SystemEndingInASlashIsUsedAsItIs) {
  ScratchBbs bbs(kOneCall);
  RunOptions options = bbs.Options({"1", "out.txt", "10"});
  *options.system += "/";
  const RunResult result = RunLongstays(options);
  EXPECT_EQ(result.status, 0) << result.out;
  EXPECT_TRUE(Exists(bbs.dir / "out.txt"));
}

TEST(NodeCheck, ComesBeforeTheCountIsRead) {
  ScratchBbs bbs(kOneCall);
  const RunResult missing = bbs.Run({"3", "out.txt", "5x"});
  EXPECT_EQ(missing.status, 100);
  EXPECT_EQ(missing.err, BannerText() + NotFoundLine(bbs.system_dir() + "/Config.3"));

  WriteFile(bbs.system_dir() + "/Config.3", std::string(9999, 'k'));
  const RunResult short_record = bbs.Run({"3", "out.txt", "5x"});
  EXPECT_EQ(short_record.status, 100);
  EXPECT_EQ(short_record.out, "Runtime error 100 at 0004:0002.\r\n");
}

}  // namespace
}  // namespace longstays
