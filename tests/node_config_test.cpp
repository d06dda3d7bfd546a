// The node configuration check: the node's file must be there, readable, and hold a full record.
#include "host/node_config.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/test_util.h"

namespace longstays::test {
namespace {

TEST(OpensForReading, OnlyAReadableFileCounts) {
  ScratchDir dir;
  WriteFile(dir / "file", "x");
  ASSERT_TRUE(std::filesystem::create_directory(dir / "folder"));
  EXPECT_TRUE(OpensForReading(dir / "file"));
  EXPECT_FALSE(OpensForReading(""));
  EXPECT_FALSE(OpensForReading(dir / "absent"));
  EXPECT_FALSE(OpensForReading(dir / "folder"));
  EXPECT_FALSE(OpensForReading(dir / "absent-folder/file"));
  EXPECT_FALSE(OpensForReading(dir / "file/below-a-file"));
}

}  // namespace
}  // namespace longstays::test
