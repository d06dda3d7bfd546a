// The node configuration check: the node's file must be there, readable, and hold a full record,
// of which the first is loaded; the file the run judges is the file it reads.
#include "host/node_config.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "host/host_files.h"
#include "tests/support/test_util.h"

namespace longstays::test {
namespace {

// What the check finds of node `node` in the system folder `system_dir`, as a run finds it.
Failure Check(const std::string& system_dir, const std::string& node, NodeConfig& config,
              bool& found) {
  HostFiles host = FindHostFiles(system_dir, node, true);
  const Failure failure = ReadNodeConfig(host.node_config_file, config, found);
  EXPECT_LT(host.node_config_file.handle, 0) << "the configuration is closed once read";
  if (host.last_callers_file.handle >= 0) CloseFile(host.last_callers_file);
  return failure;
}

TEST(ReadNodeConfig, OnlyAReadableFileCounts) {
  ScratchDir dir;
  WriteFile(dir / "Config.1", std::string(kNodeConfigSize, 'x'));
  ASSERT_TRUE(std::filesystem::create_directory(dir / "Config.f"));
  struct Case {
    std::string system_dir;
    std::string node;
    bool found;
  };
  for (const Case& c :
       {Case{dir.path, "1", true}, Case{dir.path, "2", false}, Case{dir.path, "f", false},
        Case{dir / "absent-folder", "1", false}, Case{dir / "Config.1", "1", false}}) {
    NodeConfig config;
    bool found = !c.found;
    EXPECT_FALSE(Check(c.system_dir, c.node, config, found)) << c.system_dir << " " << c.node;
    EXPECT_EQ(found, c.found) << c.system_dir << " " << c.node;
  }
}

TEST(ReadNodeConfig, LoadsTheFirstRecordOfALongerFile) {
  ScratchDir dir;
  std::string bytes(kNodeConfigSize, 'a');
  bytes += std::string(15000, 'b');
  WriteFile(dir / "Config.3", bytes);
  NodeConfig config;
  bool found = false;
  ASSERT_FALSE(Check(dir.path, "3", config, found));
  ASSERT_TRUE(found);
  EXPECT_EQ(std::string(config.bytes.begin(), config.bytes.end()),
            bytes.substr(0, kNodeConfigSize));
}

}  // namespace
}  // namespace longstays::test
