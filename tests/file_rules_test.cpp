// Tests of the file-name rules both systems share: the folder of a path and the hidden name.

#include "platform/file_rules.h"

#include <gtest/gtest.h>

#include <string>

namespace longstays::test {
namespace {

struct FolderCase {
  const char* path;
  const char* folder;
};

// A root keeps its separator: "/" without it would be the empty name, and "C:" the drive's
// current folder rather than its root.
constexpr FolderCase kFolderCases[] = {
    {"bulletin.txt", "."},
    {"text/bulletin.txt", "text"},
    {"/srv/bbs/text/bulletin.txt", "/srv/bbs/text"},
    {"/bulletin.txt", "/"},
    {"text/", "text"},
    {"text//bulletin.txt", "text/"},
#ifdef _WIN32
    {"text\\bulletin.txt", "text"},
    {"C:\\bbs/text\\bulletin.txt", "C:\\bbs/text"},
    {"\\bulletin.txt", "\\"},
    {"C:\\bulletin.txt", "C:\\"},
    {"C:bulletin.txt", "C:."},
    {"C:", "C:."},
#else
    // Elsewhere a backslash and a colon are characters of a name.
    {"text\\bulletin.txt", "."},
    {"C:bulletin.txt", "."},
#endif
};

TEST(FileRules, FolderOfAPathAsTheSystemReadsIt) {
  for (const FolderCase& c : kFolderCases) {
    EXPECT_EQ(FolderOf(c.path), c.folder) << c.path;
  }
}

TEST(FileRules, HiddenNamesAreDottedAndDifferByAttempt) {
  EXPECT_EQ(HiddenName(4711, 1000, 0), ".longstays-4711-1000");
  EXPECT_EQ(HiddenName(4711, 1000, 7), ".longstays-4711-1007");
}

}  // namespace
}  // namespace longstays::test
