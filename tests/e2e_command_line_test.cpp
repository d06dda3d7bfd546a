// Whole runs of the built program: what the command line's words mean to a run.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "tests/support/e2e_support.h"

namespace longstays::test {
namespace {

TEST(E2eRun, WrongNumberOfWordsShowsTheUsageAndTouchesNothing) {
  const std::vector<std::vector<std::string>> word_lists = {
      {}, {"1"}, {"1", "out.txt"}, {"1", "out.txt", "10", "extra"}};
  for (const std::vector<std::string>& words : word_lists) {
    ScratchBbs bbs(NumberedCalls(3));
    const RunResult result = bbs.Run(words);
    EXPECT_EQ(result.status, 100) << words.size() << " words";
    EXPECT_EQ(result.err, kBannerText + kUsage);
    EXPECT_EQ(result.out, "");
    if (words.size() > 1) {
      EXPECT_FALSE(Exists(bbs.dir / words[1]));
    }
  }
}

// A run that writes no bulletin fails, so that cron and systemd see the mistyped count.
TEST(E2eRun, InvalidCountFailsWithStatus100AndNoBulletin) {
  for (const std::string word : {"5x", "-", "+", "$", "", "1e3", "2147483648", "$100000000"}) {
    ScratchBbs bbs(NumberedCalls(3));
    const RunResult result = bbs.Run({"1", "out.txt", word});
    EXPECT_EQ(result.status, 100) << "count \"" << word << "\"";
    EXPECT_EQ(result.err, kBannerText + kInvalidCount + kUsage) << "count \"" << word << "\"";
    EXPECT_EQ(result.out, "");
    EXPECT_FALSE(Exists(bbs.dir / "out.txt"));
  }
}

}  // namespace
}  // namespace longstays::test
