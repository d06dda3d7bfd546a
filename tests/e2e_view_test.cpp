// Whole runs of the built longstays-view: its command line, its memory on crafted bulletins, and
// its outputs on the bulletin it shows and the host's files.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "preview/picture.h"
#include "tests/support/e2e_support.h"

namespace longstays::test {
namespace {

// A few runs of the built viewer: what the command line chose, it does.
TEST(E2eView, DoesWhatTheCommandLineSays) {
  const ScratchDir dir;
  WriteFile(dir / "b.txt", "@X07@CLS@@X01|@X03hi@X01|\r\n\x01");
  WriteFile(dir / "-h", "dash h\r\n");
  // Both viewers offer --png: the one that draws, and the main package's, which hands it over.
  const std::string usage =
      "usage: longstays-view [--html | --text | --plain | --ansi | --png FILE] [--] <bulletin | "
      "->\n";
  struct Case {
    std::vector<std::string> args;
    std::string input;  // a file for standard input
    int status;
    std::string out;
    std::string err;
  };
  const Case kCases[] = {
      {{"--text", "b.txt"}, "", 0, "|hi|\n", ""},
      {{"--text", "-"}, dir / "b.txt", 0, "|hi|\n", ""},
      {{"--text", "--", "-h"}, "", 0, "dash h\n", ""},
      // The display files for other boards, to standard output as the text is.
      {{"--plain", "b.txt"}, "", 0, "\f|hi|\r\n", ""},
      {{"--ansi", "-"},
       dir / "b.txt",
       0,
       "\x1b[0;37;40m\x1b[0;37;40m\x1b[2J\x1b[H\x1b[0;34;40m|\x1b[0;36;40mhi\x1b[0;34;40m|\r\n\x1b["
       "0m",
       ""},
      {{"--version"}, "", 0, "longstays-view (longstays) " LONGSTAYS_VERSION "\n", ""},
      {{"--text", "--html", "b.txt"},
       "",
       2,
       "",
       "longstays-view: option '--html' conflicts with '--text'\n" + usage},
      {{"--bogus", "b.txt"}, "", 2, "", "longstays-view: unknown option '--bogus'\n" + usage},
      {{}, "", 2, "", "longstays-view: no bulletin given\n" + usage},
      {{"--text", "missing.txt"},
       "",
       1,
       "",
       "longstays-view: cannot read missing.txt: No such file or directory\n"},
      {{"--text", "-"},
       dir.path,
       1,
       "",
       "longstays-view: cannot read standard input: Is a directory\n"},
  };
  for (const Case& c : kCases) {
    RunOptions options;
    options.command = {LONGSTAYS_VIEW_EXE};
    options.args = c.args;
    options.input = c.input;
    options.cwd = dir.path;
    const RunResult result = RunLongstays(options);
    std::string words;
    for (const std::string& arg : c.args) words += " " + arg;
    EXPECT_EQ(result.status, c.status) << words;
    EXPECT_EQ(result.out, c.out) << words;
    EXPECT_EQ(result.err, c.err) << words;
  }

  // The page's title is the bulletin's file name, escaped, wherever the path led; "-" for
  // standard input.
  ASSERT_EQ(::mkdir((dir / "sub").c_str(), 0755), 0);
  WriteFile(dir / "sub/a&b <c>.txt", "hi\r\n");
  for (const auto& [args, input, title] :
       {std::tuple<std::vector<std::string>, std::string, std::string>{
            {"--html", "sub/a&b <c>.txt"}, "", "<title>a&amp;b &lt;c&gt;.txt</title>"},
        {{"--html", dir / "sub/a&b <c>.txt"}, "", "<title>a&amp;b &lt;c&gt;.txt</title>"},
        {{"--html", "-"}, dir / "b.txt", "<title>-</title>"}}) {
    RunOptions options;
    options.command = {LONGSTAYS_VIEW_EXE};
    options.args = args;
    options.input = input;
    options.cwd = dir.path;
    const RunResult result = RunLongstays(options);
    EXPECT_EQ(result.status, 0) << args.back() << ": " << result.err;
    EXPECT_NE(result.out.find("\n" + title + "\n"), std::string::npos)
        << args.back() << ": " << result.out;
  }

  // Help goes to standard output; the main package's viewer names the package that draws.
  for (const char* viewer : {LONGSTAYS_VIEW_EXE, LONGSTAYS_MAIN_VIEW_EXE}) {
    for (const char* help : {"-h", "--help"}) {
      RunOptions options;
      options.command = {viewer};
      options.args = {help};
      const RunResult result = RunLongstays(options);
      EXPECT_EQ(result.status, 0) << viewer;
      EXPECT_TRUE(result.out.starts_with(usage)) << result.out;
      EXPECT_EQ(result.out.find("drawn by the package longstays-png") != std::string::npos,
                std::string_view(viewer) == LONGSTAYS_MAIN_VIEW_EXE)
          << viewer << ": " << result.out;
      EXPECT_EQ(result.err, "");
    }
  }
}

// The main package's viewer hands --png over to the picture package's helper: in the build folder
// it finds the helper beside itself and draws, where this build made one; a copy in a folder
// that holds no helper (an install without the picture package) ends with the usage status and
// says how to get it for this build. The command line is still checked first, and the other forms
// need no helper.
TEST(E2eView, MainViewerHandsPicturesToTheHelperOrSaysHowToGetIt) {
  const ScratchDir dir;
  WriteFile(dir / "b.txt", "@X07hi\r\n");
  const std::string alone = dir / "bin/longstays-view";
  ASSERT_EQ(::mkdir((dir / "bin").c_str(), 0755), 0);
  std::filesystem::copy_file(LONGSTAYS_MAIN_VIEW_EXE, alone);
  const std::string missing =
      LONGSTAYS_VIEW_DRAWS
          ? "longstays-view: --png needs the package longstays-png, which is not installed (" +
                dir.path +
                "/libexec/longstays/longstays-view-png is missing): it is made with this "
                "one, apt install ./longstays-png_" LONGSTAYS_VERSION "_*.deb\n"
          : "longstays-view: --png needs longstays-view-png, which this build did not make: build "
            "longstays with libansilove-dev installed\n";
  struct Case {
    std::string viewer;
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string err;
  };
  const Case kCases[] = {
      {LONGSTAYS_MAIN_VIEW_EXE,
       {"--png", "b.png", "b.txt"},
       LONGSTAYS_VIEW_DRAWS ? 0 : 2,
       "",
       LONGSTAYS_VIEW_DRAWS ? "" : missing},
      {alone, {"--png", "b.png", "b.txt"}, 2, "", missing},
      {alone, {"--png"}, 2, "", "longstays-view: option '--png' needs a file to write\n"},
      {alone, {"--text", "b.txt"}, 0, "hi\n", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.viewer + " " + c.args[0]);
    std::filesystem::remove(dir / "b.png");
    RunOptions options;
    options.command = {c.viewer};
    options.args = c.args;
    options.cwd = dir.path;
    const RunResult result = RunLongstays(options);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.out, c.out);
    EXPECT_TRUE(result.err.starts_with(c.err)) << result.err;
    if (c.err.empty()) {
      EXPECT_EQ(result.err, "");
    }
    const std::optional<std::string> picture = ReadFile(dir / "b.png");
    EXPECT_EQ(picture.has_value() && picture->starts_with("\x89PNG"),
              c.status == 0 && c.args[0] == "--png");
  }
}

// ---- The viewer on crafted bulletins --------------------------------------------------------

// The viewer holds a screen's row at a time, whatever the bulletin's length: far below this.
constexpr long kViewerMemoryKib = long{64} << 10;
constexpr char kTime[] = "/usr/bin/time";
// A machine short of memory: room for the program and its libraries, not for a whole bulletin.
constexpr rlim_t kViewerAddressSpace = rlim_t{128} << 20;

// Crafted bulletins of every shape that once made the viewer hold a bulletin whole (or a picture
// far past the tallest it may draw), through each form: measured, and again under an address-space
// limit, where memory running out must be a message and status 1, never an abort.
// `pictures` picks the --png rows, or the others.
void ExpectMemoryBoundedByAScreen(bool pictures) {
  // The peak is the viewer's own, as GNU time measures its child: a child forked from the test
  // binary would count the test's pages too, whatever it execs.
  ASSERT_EQ(::access(kTime, X_OK), 0)
      << kTime << " is missing (Debian: time, tools/install-deps.sh)";
  const ScratchDir dir;
  // Made in a scope of their own, so that the test holds no bulletin while the viewer runs.
  {
    const std::string row =
        "@X01\xB3@X03 Night Owl  \xC4\xC4  Harbor City @X05\x82t\x82 @X01\xB3\r\n";
    std::string rows;
    while (rows.size() < std::size_t{32} << 20) rows += row;
    WriteFile(dir / "long.txt", rows);
    std::string lines;
    for (int i = 0; i < 1'000'000; ++i) lines += "x\r\n";
    WriteFile(dir / "lines.txt", lines);
    std::string screens;
    for (int i = 0; i < 300'000; ++i) screens += "x@CLS@";
    WriteFile(dir / "screens.txt", screens);
    // Within the tallest picture, but more than the limited address space draws.
    std::string tall;
    for (std::size_t i = 0; i < preview::kMaxPictureRows; ++i) tall += "x\r\n";
    WriteFile(dir / "tall.txt", tall);
  }
  const std::string too_tall =
      "longstays-view: cannot draw screens.txt: the bulletin is too long for one picture: more "
      "than " +
      std::to_string(preview::kMaxPictureRows) + " rows\n";
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int status;
    std::string err;
    std::string shown_ends;  // how the output ends when it is shown
    bool measured = true;    // false: only under the limit, where it may fail for memory
  };
  const Case kCases[] = {
      {"the terminal form of 32 MB", {"long.txt"}, 0, "", "\xE2\x94\x82\r\n\x1b[0m"},
      {"--text of 32 MB", {"--text", "long.txt"}, 0, "", "t\xC3\xA9 \xE2\x94\x82\n"},
      {"--html of 32 MB", {"--html", "long.txt"}, 0, "", "</pre>\n</body>\n</html>\n"},
      {"--html of a million rows", {"--html", "lines.txt"}, 0, "", "</pre>\n</body>\n</html>\n"},
      {"--html of 300,000 screens", {"--html", "screens.txt"}, 0, "", "</pre>\n</body>\n</html>\n"},
      {"--png of 300,000 screens", {"--png", "s.png", "screens.txt"}, 1, too_tall, ""},
      {"--png of the tallest picture", {"--png", "t.png", "tall.txt"}, 1, "", "", false},
  };
  for (const Case& c : kCases) {
    if ((c.args[0] == "--png") != pictures) continue;
    for (const bool limited : {false, true}) {
      if (!limited && !c.measured) continue;
      const std::string what = std::string(c.what) + (limited ? " in 128 MiB" : "");
      ::unlink((dir / "out").c_str());
      ::unlink((dir / "peak").c_str());
      RunOptions options;
      // The output goes to a file: the test need not hold what the viewer must not.
      options.command = {"/bin/sh", "-c", "exec \"$0\" \"$@\" > out", LONGSTAYS_VIEW_EXE};
      // Measured through time, whose own pages are few; limited runs are not measured, and run
      // as they are so that a signal that ends them is seen as one.
      if (!limited) {
        options.command.insert(options.command.begin(), {kTime, "-f", "%M", "-o", dir / "peak"});
      }
      options.args = c.args;
      options.cwd = dir.path;
      if (limited) options.in_child = [] { return LimitResource(RLIMIT_AS, kViewerAddressSpace); };
      const RunResult result = RunLongstays(options);
      ASSERT_TRUE(result.started) << what << ": " << result.unavailable;
      EXPECT_EQ(result.signal, 0) << what << ": " << result.err;
      if (!c.measured) {
        EXPECT_TRUE(result.status == 0 ||
                    (result.status == 1 && result.err.starts_with("longstays-view: ") &&
                     result.err.ends_with("\n")))
            << what << ": status " << result.status << ", " << result.err;
        continue;
      }
      EXPECT_EQ(result.status, c.status) << what;
      EXPECT_EQ(result.err, c.err) << what;
      if (!limited) {
        // The figure is time's last line; a status other than 0 is told on a line before it.
        std::string peak = ReadFile(dir / "peak").value_or("");
        while (!peak.empty() && peak.back() == '\n') peak.pop_back();
        peak.erase(0, peak.rfind('\n') + 1);
        ASSERT_TRUE(!peak.empty() && peak.find_first_not_of("0123456789") == std::string::npos)
            << what << ": time measured nothing: " << peak;
        EXPECT_LT(std::stol(peak), kViewerMemoryKib) << what;
      }
      if (c.status == 0) {
        // Shown to its end: the last bytes are the form's.
        std::ifstream shown(dir / "out", std::ios::binary | std::ios::ate);
        const auto size = static_cast<std::streamoff>(c.shown_ends.size());
        std::string last(c.shown_ends.size(), '\0');
        if (shown.tellg() >= size) {
          shown.seekg(-size, std::ios::end);
          shown.read(last.data(), size);
        }
        EXPECT_EQ(last, c.shown_ends) << what;
      }
    }
  }
}

constexpr char kNotMeasuredUnderAsan[] =
    "AddressSanitizer keeps freed memory and a shadow of its own, and cannot start under an "
    "address-space limit: the viewer's memory is not measured there";

TEST(E2eView, MemoryIsBoundedByAScreenNotByTheBulletin) {
  if (kAddressSanitizer) GTEST_SKIP() << kNotMeasuredUnderAsan;
  ExpectMemoryBoundedByAScreen(false);
}

TEST(E2eView, PictureMemoryIsBoundedByTheTallestPicture) {
  if (kAddressSanitizer) GTEST_SKIP() << kNotMeasuredUnderAsan;
  if (!preview::CanDrawPictures()) GTEST_SKIP() << "this build has no pictures (no libansilove)";
  ExpectMemoryBoundedByAScreen(true);
}

// Each row: an output of longstays-view is the bulletin it shows or a host file, refused with
// status 1 and nothing written; a FIFO as the picture is refused at once rather than waited on.
TEST(E2eView, TheViewerNeverWritesOntoWhatItShows) {
  struct Case {
    const char* what;
    std::string redirections;
    std::vector<std::string> args;
    std::string err;
    bool picture = false;  // needs a viewer that draws
  };
  const std::string shown =
      "longstays-view: cannot write standard output: it is the bulletin "
      "being shown\n";
  const Case kCases[] = {
      {"the picture's and the bulletin's names swapped",
       "",
       {"--png", "lastcall.dat", "b.txt"},
       "longstays-view: cannot write lastcall.dat: it is one of the host's files\n",
       true},
      {"the picture on the bulletin it shows",
       "",
       {"--png", "b.txt", "b.txt"},
       "longstays-view: cannot write b.txt: it is the bulletin being shown\n",
       true},
      {"the picture on the node's configuration",
       "",
       {"--png", "system/CONFIG.1", "b.txt"},
       "longstays-view: cannot write system/CONFIG.1: it is one of the host's files\n",
       true},
      {"the picture on a FIFO that nobody reads",
       "",
       {"--png", "fifo", "b.txt"},
       "longstays-view: cannot write fifo: it is a FIFO (a picture is written to a file)\n",
       true},
      {"the page appended to the bulletin it shows", ">>b.txt", {"--html", "b.txt"}, shown},
      {"standard input's text appended to it", "<b.txt >>b.txt", {"--text", "-"}, shown},
      {"the text appended to lastcall.dat",
       ">>lastcall.dat",
       {"--text", "b.txt"},
       "longstays-view: cannot write standard output: it is one of the host's files\n"},
      {"the messages appended to lastcall.dat", "2>>lastcall.dat", {"--no-such-option"}, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    if (c.picture && !LONGSTAYS_VIEW_DRAWS) continue;
    ScratchBbs bbs(NumberedCalls(5));
    WriteFile(bbs.dir / "b.txt", "@X1FThe longest calls\r\n");
    ASSERT_EQ(::mkfifo((bbs.dir / "fifo").c_str(), 0666), 0);
    bbs.host_files.push_back(bbs.dir / "b.txt");
    bbs.RememberHostFiles();
    RunOptions options = bbs.ThroughTheShell({LONGSTAYS_VIEW_EXE}, c.redirections, c.args);
    options.timeout_seconds = 20;
    const RunResult result = RunLongstays(options);
    ASSERT_TRUE(result.started) << result.unavailable;
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, c.err);
    bbs.ExpectHostFilesUntouched(c.what);
  }
}

// A good picture replaces its file whole: a hard link to the old picture keeps the old bytes.
TEST(E2eView, APictureReplacesItsFileWhole) {
  if (!LONGSTAYS_VIEW_DRAWS) GTEST_SKIP() << "this build's viewer draws no pictures";
  ScratchBbs bbs(NumberedCalls(5));
  WriteFile(bbs.dir / "b.txt", "@X1FThe longest calls\r\n");
  WriteFile(bbs.dir / "b.png", "yesterday's picture");
  ASSERT_EQ(::link((bbs.dir / "b.png").c_str(), (bbs.dir / "old.png").c_str()), 0);
  RunOptions options = bbs.Options({"--png", "b.png", "b.txt"});
  options.command = {LONGSTAYS_VIEW_EXE};
  const RunResult result = RunLongstays(options);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(ReadFile(bbs.dir / "old.png"), "yesterday's picture");
  EXPECT_EQ(ReadFile(bbs.dir / "b.png")->substr(1, 3), "PNG");
  bbs.ExpectHostFilesUntouched("a picture beside the host's files");
}

}  // namespace
}  // namespace longstays::test
