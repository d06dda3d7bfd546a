// The run as a sysop sees it: the built program in a scratch folder, its status, its console
// (standard error), its standard output and the files it leaves.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/e2e_support.h"
#include "tools/call_image.h"

namespace longstays {
namespace {

using testing::BannerText;
using testing::CallsImage;
using testing::Exists;
using testing::kCreating;
using testing::kGetting;
using testing::kInvalidCount;
using testing::kOk;
using testing::kUsage;
using testing::NumberedCalls;
using testing::OnlyToppers;
using testing::ReadFile;
using testing::RunLongstays;
using testing::RunOptions;
using testing::RunResult;
using testing::ScratchBbs;
using testing::WriteFile;

// Three words are needed, so the lists hold none, one, two and four. The second word names the
// bulletin, and the run must end before creating it.
TEST(Run, WrongNumberOfWordsShowsTheUsageAndTouchesNothing) {
  const std::vector<std::vector<std::string>> word_lists = {
      {}, {"1"}, {"1", "out.txt"}, {"1", "out.txt", "10", "extra"}};
  for (const std::vector<std::string>& words : word_lists) {
    ScratchBbs bbs(NumberedCalls(3));
    const RunResult result = bbs.Run(words);
    EXPECT_EQ(result.status, 100) << words.size() << " words";
    EXPECT_EQ(result.err, BannerText() + kUsage);
    EXPECT_EQ(result.out, "");
    // Lists with fewer than two words have no words[1] to look for.
    if (words.size() > 1) {
      EXPECT_FALSE(Exists(bbs.dir / words[1]));
    }
  }
}

// The banner is followed at once by the complaint, without kGetting, so the count is rejected
// before the reading of calls is announced.
TEST(Run, InvalidCountIsReportedWithStatusZeroAndNoBulletin) {
  // The words cover trailing letters, a sign or $ with no digits, an empty word and an exponent.
  // The last two are out of range: 2147483648 is 2^31, one above the largest signed 32-bit value,
  // and $100000000 is 2^32, which needs a 33rd bit.
  for (const std::string word : {"5x", "-", "+", "$", "", "1e3", "2147483648", "$100000000"}) {
    ScratchBbs bbs(NumberedCalls(3));
    const RunResult result = bbs.Run({"1", "out.txt", word});
    EXPECT_EQ(result.status, 0) << "count \"" << word << "\"";
    EXPECT_EQ(result.err, BannerText() + kInvalidCount + kUsage) << "count \"" << word << "\"";
    EXPECT_EQ(result.out, "");
    EXPECT_FALSE(Exists(bbs.dir / "out.txt"));
  }
}

// The "Only N Toppers available" report tells the sysop that every call made it into the table.
TEST(Run, ReportsWhenEveryCallWasShown) {
  struct ReportCase {
    int calls;
    std::string count;
    std::string creating_line;
  };
  // The report is expected when the count is at least the number of calls: with 5 calls, 5 brings
  // it and 4 does not, and with no calls even 0 does. $0A is hexadecimal for 10. $FFFFFFFF behaves
  // like -3, not like a huge count, because its 32 bits are read as -1.
  const ReportCase cases[] = {
      {5, "10", OnlyToppers(5) + kOk},
      {5, "5", OnlyToppers(5) + kOk},
      {5, "4", kOk},
      {5, "0", kOk},
      {5, "-3", kOk},
      {0, "10", OnlyToppers(0) + kOk},
      {0, "0", OnlyToppers(0) + kOk},
      {3, "$0A", OnlyToppers(3) + kOk},
      {3, "70000", OnlyToppers(3) + kOk},
      {3, "$FFFFFFFF", kOk},
  };
  for (const ReportCase& c : cases) {
    ScratchBbs bbs(NumberedCalls(c.calls));
    const RunResult result = bbs.Run({"1", "out.txt", c.count});
    EXPECT_EQ(result.status, 0) << c.calls << " calls, count " << c.count;
    EXPECT_EQ(result.err, BannerText() + kGetting + kOk + kCreating + c.creating_line)
        << c.calls << " calls, count " << c.count;
    EXPECT_EQ(result.out, "");
    // A bulletin is made even when it has no calls to show, as with a count of 0 or -3.
    EXPECT_TRUE(Exists(bbs.dir / "out.txt"));
  }
}

// The calls have to be opened before the bulletin is created, or this failure would already have
// emptied the old one. The runtime error goes to standard output while the banner stays on
// standard error, and the status equals the error's number.
TEST(Run, MissingLastCallersLeavesTheOldBulletinAlone) {
  ScratchBbs bbs;
  ASSERT_EQ(::unlink((bbs.dir / "lastcall.dat").c_str()), 0);
  WriteFile(bbs.dir / "out.txt", "yesterday's bulletin");
  const RunResult result = bbs.Run({"1", "out.txt", "10"});
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.out, "Runtime error 002 at 0006:0001.\r\n");
  EXPECT_EQ(result.err, BannerText());
  EXPECT_EQ(ReadFile(bbs.dir / "out.txt"), "yesterday's bulletin");
}

// Two whole records are followed by 10 stray bytes. The error comes after kGetting but before its
// kOk, so it arises while reading. By then the bulletin has been created, which is why an empty
// file is expected here rather than none.
TEST(Run, PartialLastRecordStopsBeforeAnyRowIsWritten) {
  ScratchBbs bbs;
  WriteFile(bbs.dir / "lastcall.dat", CallsImage(NumberedCalls(2)) + std::string(10, '\0'));
  const RunResult result = bbs.Run({"1", "out.txt", "10"});
  EXPECT_EQ(result.status, 100);
  EXPECT_EQ(result.out, "Runtime error 100 at 0009:0002.\r\n");
  EXPECT_EQ(result.err, BannerText() + kGetting);
  EXPECT_EQ(ReadFile(bbs.dir / "out.txt"), "");
}

TEST(Run, FindsLastCallersWhateverItsCase) {
  ScratchBbs bbs;
  ASSERT_EQ(::unlink((bbs.dir / "lastcall.dat").c_str()), 0);
  WriteFile(bbs.dir / "LASTCALL.DAT", CallsImage(NumberedCalls(2)));
  const RunResult result = bbs.Run({"1", "out.txt", "10"});
  EXPECT_EQ(result.status, 0) << result.out;
  EXPECT_EQ(result.err, BannerText() + kGetting + kOk + kCreating + OnlyToppers(2) + kOk);
}

// The count of 10 exceeds the calls in either file, so the report always gives the number read and
// thereby tells which file was used.
TEST(Run, TheExactNameWinsOverOneInAnotherCase) {
  ScratchBbs bbs(NumberedCalls(2));
  WriteFile(bbs.dir / "LASTCALL.DAT", CallsImage({}));  // empty: would give "Only 0"
  const RunResult result = bbs.Run({"1", "out.txt", "10"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, BannerText() + kGetting + kOk + kCreating + OnlyToppers(2) + kOk);
}

TEST(Run, BulletinIsCreatedUnderItsWholeName) {
  // Longer than any cut a name could suffer: the file must be created under exactly this name.
  ScratchBbs bbs(NumberedCalls(1));
  std::string folder = bbs.dir.path;
  // Six folders of 40 letters add 246 characters with their slashes, and the file name with its
  // slash adds 30, so the path passes 255 whatever the scratch folder's length. Each single name
  // stays short, and the folders are made one at a time because mkdir creates no parents.
  for (int i = 0; i < 6; ++i) {
    folder += "/" + std::string(40, static_cast<char>('a' + i));
    ASSERT_EQ(::mkdir(folder.c_str(), 0777), 0);
  }
  const std::string bulletin = folder + "/bulletin-with-a-long-name.txt";
  ASSERT_GT(bulletin.size(), 255u);
  const RunResult result = bbs.Run({"1", bulletin, "10"});
  EXPECT_EQ(result.status, 0) << result.out;
  EXPECT_TRUE(Exists(bulletin));
}

TEST(Run, ExistingBulletinIsReplaced) {
  ScratchBbs bbs(NumberedCalls(1));
  // The old file is far longer than a bulletin of one call. Writing over it without truncating
  // would leave a tail of x's, which the search below would find.
  WriteFile(bbs.dir / "out.txt", std::string(100000, 'x'));
  const RunResult result = bbs.Run({"1", "out.txt", "10"});
  EXPECT_EQ(result.status, 0);
  const std::optional<std::string> bulletin = ReadFile(bbs.dir / "out.txt");
  ASSERT_TRUE(bulletin);
  EXPECT_EQ(bulletin->find('x'), std::string::npos);
}

TEST(Run, BulletinNeverReplacesTheCallsItIsMadeFrom) {
  // Three spellings reach the same file: its name, a path through the current folder and a
  // symbolic link. Comparing names as text would catch only the first.
  for (const std::string name : {"lastcall.dat", "./lastcall.dat", "link-to-calls"}) {
    ScratchBbs bbs(NumberedCalls(3));
    ASSERT_EQ(::symlink("lastcall.dat", (bbs.dir / "link-to-calls").c_str()), 0);
    // The contents are kept from before the run, so that even a truncation followed by an error
    // would show.
    const std::optional<std::string> calls = ReadFile(bbs.dir / "lastcall.dat");
    const RunResult result = bbs.Run({"1", name, "10"});
    EXPECT_EQ(result.status, 5) << name;
    EXPECT_EQ(result.out, "Runtime error 005 at 0007:0001.\r\n") << name;
    EXPECT_EQ(result.err, BannerText()) << name;
    EXPECT_EQ(ReadFile(bbs.dir / "lastcall.dat"), calls) << name;
  }
}

// The bulletin is what the host shows; losing the console must neither stop the run nor let
// console text into the file.
TEST(Run, BulletinIsWholeWhateverBecameOfTheConsole) {
  ScratchBbs reference_bbs(NumberedCalls(12));
  ASSERT_EQ(reference_bbs.Run({"1", "out.txt", "10"}).status, 0);
  const std::optional<std::string> reference = ReadFile(reference_bbs.dir / "out.txt");
  // Without this check, two unreadable files would compare as equal empty optionals below and the
  // test would pass.
  ASSERT_TRUE(reference);

  struct ConsoleCase {
    const char* what;
    // Lambdas without captures convert to this plain function pointer. False means that the
    // console could not be arranged.
    bool (*in_child)();
  };
  // A newly opened file takes the lowest free descriptor. With the standard ones closed, the
  // bulletin could itself become descriptor 1 or 2, and console text would then land in it.
  const ConsoleCase cases[] = {
      {"standard output and error closed",
       [] {
         ::close(STDOUT_FILENO);
         ::close(STDERR_FILENO);
         return true;
       }},
      {"all three standard descriptors closed",
       [] {
         ::close(STDIN_FILENO);
         ::close(STDOUT_FILENO);
         ::close(STDERR_FILENO);
         return true;
       }},
      {"console a pipe nobody reads",
       [] {
         // With the read end closed, a write to standard error raises SIGPIPE, which by default
         // kills the process. The check that the signal is 0 covers this.
         int ends[2];
         if (::pipe(ends) != 0) return false;
         ::close(ends[0]);
         ::dup2(ends[1], STDERR_FILENO);
         ::close(ends[1]);
         return true;
       }},
  };
  for (const ConsoleCase& c : cases) {
    ScratchBbs bbs(NumberedCalls(12));
    RunOptions options = bbs.Options({"1", "out.txt", "10"});
    options.in_child = c.in_child;
    const RunResult result = RunLongstays(options);
    EXPECT_EQ(result.status, 0) << c.what;
    EXPECT_EQ(result.signal, 0) << c.what;
    EXPECT_EQ(ReadFile(bbs.dir / "out.txt"), reference) << c.what;
  }
}

}  // namespace
}  // namespace longstays
