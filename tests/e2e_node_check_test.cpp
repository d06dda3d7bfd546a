// Whole runs of the built program: the node check, which looks for the node's configuration file.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <optional>
#include <string>

#include "tests/support/e2e_support.h"

namespace longstays::test {
namespace {

// Configuration files the check refuses are rows of the fault table.

TEST(E2eNodeCheck, AnyFileThatHoldsARecordLetsTheRunGoOn) {
  // Sizes are in bytes and a record is 10000 of them, so 25000 leaves half a record at the end,
  // which must not stop the run.
  struct ConfigCase {
    const char* what;
    std::string node;
    std::string file;  // made in the system folder
    std::size_t size;
  };
  const ConfigCase cases[] = {
      {"one record", "3", "Config.3", 10000},
      {"two and a half records", "3", "Config.3", 25000},
      {"letter node", "A", "Config.A", 10000},
      {"node not a number", "12x", "Config.12x", 10000},
      {"upper-case file", "3", "CONFIG.3", 10000},
  };
  for (const ConfigCase& c : cases) {
    // A fresh BBS for each row, so that a Config.3 made by an earlier row cannot stand in for the
    // CONFIG.3 of the last one.
    const ScratchBbs bbs(NumberedCalls(1));
    // The filler is no real configuration: a pass here must not depend on what the record says.
    WriteFile(bbs.system_dir() + "/" + c.file, std::string(c.size, 'k'));
    const RunResult result = bbs.Run({c.node, "out.txt", "10"});
    EXPECT_EQ(result.status, 0) << c.what;
    EXPECT_EQ(result.out, "") << c.what;
    EXPECT_TRUE(Exists(bbs.dir / "out.txt")) << c.what;
    // One call for ten places adds the OnlyToppers text to the progress lines, yet the run still
    // ends with status 0.
    EXPECT_EQ(result.err, kBannerText + kGetting + kOk + kCreating + OnlyToppers(1) + kOk)
        << c.what;
  }
}

TEST(E2eNodeCheck, MessageShowsThePathAsBuilt) {
  struct PathCase {
    const char* what;
    // Without a value SYSTEM is not set at all, which must give the same path as an empty one.
    std::optional<std::string> system;
    std::string expected_path;
  };
  const ScratchBbs bbs(NumberedCalls(1));
  // With SYSTEM unset or empty the path starts at the root of the host, so the node needs a name
  // that no real file there would have.
  const std::string node = "no-such-node-here";
  const PathCase cases[] = {
      {"unset", std::nullopt, kConfigName + node},
      {"empty", std::string(), kConfigName + node},
      {"ending in a slash", bbs.system_dir() + "/", bbs.system_dir() + "/" + kConfigName + node},
      {"missing folder", bbs.dir / "nowhere", bbs.dir / "nowhere" + kConfigName + node},
      {"relative to the run's folder", "system", "system" + kConfigName + node},
      {"with a dot", "./system", "./system" + kConfigName + node},
  };
  for (const PathCase& c : cases) {
    RunOptions options = bbs.Options({node, "out.txt", "10"});
    options.system = c.system;
    const RunResult result = RunLongstays(options);
    EXPECT_EQ(result.status, 100) << c.what;
    EXPECT_EQ(result.err, kBannerText + NotFoundLine(c.expected_path)) << c.what;
    EXPECT_FALSE(Exists(bbs.dir / "out.txt")) << c.what;
  }
}

// The configuration path is SYSTEM, "/Config." and the node joined as they stand, and that path
// is the one opened.
TEST(E2eNodeCheck, SystemIsUsedAsItStands) {
  const ScratchBbs bbs(NumberedCalls(1));
  // Each leads to the same folder, the relative ones from the run's folder: "system//" gives
  // "system///Config.1", where repeated slashes count as one.
  const std::string cases[] = {bbs.system_dir() + "/", "system", "./system/", "system//"};
  for (const std::string& system : cases) {
    RunOptions options = bbs.Options({"1", "out.txt", "10"});
    options.system = system;
    const RunResult result = RunLongstays(options);
    EXPECT_EQ(result.status, 0) << "SYSTEM=" << system << ": " << result.out;
    EXPECT_EQ(result.err, kBannerText + kGetting + kOk + kCreating + OnlyToppers(1) + kOk)
        << "SYSTEM=" << system;
  }
}

}  // namespace
}  // namespace longstays::test
