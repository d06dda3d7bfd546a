// longstays-view's pictures, decoded with libpng and looked at pixel by pixel.
#include "preview/picture.h"

#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "preview/screen.h"
#include "tests/support/e2e_support.h"

namespace longstays::preview {
namespace {

using namespace ::longstays::test;

// Draws bulletins as PNG pictures and checks the decoded pixels. A bulletin's text passes through
// LayOutScreens and StackScreens into DrawPicture, and DecodePng turns the result back into plain
// RGB, from which CellColours reads one character cell. The first tests make these calls directly;
// the ViewPng tests run the longstays-view program and check its exit status, output and messages
// as well. Each test begins with SKIP_WITHOUT_PICTURES, since a build without libansilove cannot
// draw.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;  // three bytes a pixel, row after row
};

// Uses libpng's simplified reading: begin takes in the header, then the caller picks the pixel
// format, then finish fills the buffer. Data that libpng cannot read gives nullopt, so callers
// must test the result before using it.
std::optional<Image> DecodePng(std::string_view png) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_memory(&image, png.data(), png.size()) == 0) return std::nullopt;
  // Has to come after begin, which sets the file's own format, and before PNG_IMAGE_SIZE, which
  // works out the buffer from it. Whatever the file stores, the pixels then arrive as three bytes
  // each.
  image.format = PNG_FORMAT_RGB;
  Image decoded{static_cast<int>(image.width), static_cast<int>(image.height),
                std::vector<std::uint8_t>(PNG_IMAGE_SIZE(image))};
  // A row stride of 0 means rows packed without gaps, which the index in CellColours relies on.
  if (png_image_finish_read(&image, nullptr, decoded.rgb.data(), 0, nullptr) == 0) {
    png_image_free(&image);
    return std::nullopt;
  }
  return decoded;
}

// The colours of the pixels of the character cell at `row`, `column`, as "#RRGGBB".
std::set<std::string> CellColours(const Image& image, int row, int column) {
  std::set<std::string> colours;
  for (int y = row * kGlyphHeight; y < (row + 1) * kGlyphHeight; ++y) {
    for (int x = column * kGlyphWidth; x < (column + 1) * kGlyphWidth; ++x) {
      // Pixels lie row after row, three bytes each. In a picture 640 wide, the cell at row 1,
      // column 5 starts at y = 16, x = 40, so at byte (16 * 640 + 40) * 3 = 30840. The cell must
      // lie inside the picture, as the index is not checked.
      const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) +
                              static_cast<std::size_t>(x)) *
                             3;
      const std::uint8_t* pixel = &image.rgb[at];
      // Room for the #, six hex digits and the closing NUL.
      char colour[8];
      std::snprintf(colour, sizeof colour, "#%02X%02X%02X", pixel[0], pixel[1], pixel[2]);
      colours.insert(colour);
    }
  }
  return colours;
}

// A refused drawing is recorded as a failure here with its reason; a picture that does not decode
// gives nullopt without a message. Callers assert on the result for both.
std::optional<Image> Draw(std::string_view bulletin) {
  std::string png;
  std::string error;
  if (!DrawPicture(StackScreens(LayOutScreens(bulletin)), png, error)) {
    ADD_FAILURE() << error;
    return std::nullopt;
  }
  return DecodePng(png);
}

// A macro and not a function, because GTEST_SKIP returns from the function it stands in, and that
// has to be the test itself.
#define SKIP_WITHOUT_PICTURES() \
  if (!CanDrawPictures()) GTEST_SKIP() << "this build has no pictures (no libansilove)"

// Two rows of the bulletin's table form, in its colours, and a row of coloured backgrounds.
constexpr std::string_view kTable =
    "@X07@CLS@@X01|@X05Name@X01|@X05Secs @X01|\r\n"
    "@X01|@X03Ivy @X01|@X0310:17@X01|\r\n"
    "@X1F  @XC0  @X07\r\n"
    "\x01";

TEST(Picture, DrawsTheCellsInThePcFontAndColours) {
  SKIP_WITHOUT_PICTURES();
  const std::optional<Image> image = Draw(kTable);
  ASSERT_TRUE(image);
  // 80 columns of the 8-pixel font, 16 pixels a row, three rows: none for the end byte.
  EXPECT_EQ(image->width, 80 * 8);
  EXPECT_EQ(image->height, 3 * 16);

  struct Case {
    int row;
    int column;
    std::set<std::string> colours;
    const char* what;
  };
  // The sets must match exactly. A cell with a character shows its background and its text colour,
  // a blank one its background alone. In @X1F the first digit is the background, 1 for blue, and
  // the F does not show on a blank; in @XC0 the background is C, bright red.
  const Case kCases[] = {
      {0, 0, {"#000000", "#0000AA"}, "frame in blue"},
      {1, 5, {"#000000", "#0000AA"}, "frame in blue"},
      {0, 1, {"#000000", "#AA00AA"}, "heading in magenta"},
      {1, 1, {"#000000", "#00AAAA"}, "data in cyan"},
      {1, 10, {"#000000", "#00AAAA"}, "data in cyan"},
      {0, 20, {"#000000"}, "beyond the text: black"},
      {2, 0, {"#0000AA"}, "a blank on blue"},
      {2, 2, {"#FF5555"}, "a bright background is drawn bright"},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(CellColours(*image, c.row, c.column), c.colours)
        << c.what << " at row " << c.row << ", column " << c.column;
  }
}

TEST(Picture, ScreensFollowOneAnotherAndNothingAfterTheEndIsDrawn) {
  SKIP_WITHOUT_PICTURES();
  struct Case {
    std::string_view bulletin;
    int rows;
  };
  // A screen followed by another takes its full 25 rows, while the last counts just the rows it
  // uses. A @CLS@ before anything is shown adds no screen: in the last case two full screens and
  // one row remain, 51 rows or 816 pixels. A last line without a line end still counts as a row.
  const Case kCases[] = {
      {"one\r\n\x01", 1},
      {"one\r\n\x01more\r\nand more\r\n", 1},
      {"one\r\ntwo", 2},
      {"one@CLS@two\r\n", 25 + 1},
      {"@X1F@CLS@one\r\n@X07@CLS@two\r\nthree\r\n@CLS@four", 25 + 25 + 1},
  };
  for (const Case& c : kCases) {
    const std::optional<Image> image = Draw(c.bulletin);
    ASSERT_TRUE(image) << c.bulletin;
    EXPECT_EQ(image->height, c.rows * 16) << c.bulletin;
  }
  // The first screen was cleared in blue and keeps it below its text; the second starts after.
  const std::optional<Image> image = Draw("@X1F@CLS@one\r\n@X07@CLS@two");
  ASSERT_TRUE(image);
  // Row 24 is the last of the first screen's 25 and row 25 the first of the second. Column 79 is
  // far beyond the text, so these cells show what each screen was cleared to.
  EXPECT_EQ(CellColours(*image, 24, 79), std::set<std::string>{"#0000AA"});
  EXPECT_EQ(CellColours(*image, 25, 79), std::set<std::string>{"#000000"});
}

TEST(Picture, ABulletinThatShowsNothingIsNoPicture) {
  SKIP_WITHOUT_PICTURES();
  // No text, the end byte alone, a cleared screen and blank lines: in none of them is there
  // anything to see, and each has to be refused with the message below.
  for (const std::string_view bulletin : {"", "\x01", "@X07@CLS@\x01", "\r\n\r\n"}) {
    std::string png;
    std::string error;
    EXPECT_FALSE(DrawPicture(StackScreens(LayOutScreens(bulletin)), png, error)) << bulletin;
    EXPECT_EQ(error, "the bulletin shows nothing to draw");
  }
}

// ---- longstays-view --png -----------------------------------------------------------------------

RunResult RunView(std::vector<std::string> args, std::string input = {}) {
  RunOptions options;
  options.command = {LONGSTAYS_VIEW_EXE};
  options.args = std::move(args);
  options.input = std::move(input);
  return RunLongstays(options);
}

TEST(ViewPng, WritesThePictureToAFileOrStandardOutput) {
  SKIP_WITHOUT_PICTURES();
  const ScratchDir dir;
  WriteFile(dir / "bulletin.txt", kTable);
  const RunResult to_file = RunView({"--png", dir / "b.png", dir / "bulletin.txt"});
  EXPECT_EQ(to_file.status, 0) << to_file.err;
  EXPECT_EQ(to_file.out, "");
  EXPECT_EQ(to_file.err, "");
  const std::optional<std::string> png = ReadFile(dir / "b.png");
  ASSERT_TRUE(png);
  const std::optional<Image> image = DecodePng(*png);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 640);
  EXPECT_EQ(image->height, 48);

  // The same picture through a pipeline: the bulletin on standard input, the picture out.
  const RunResult piped = RunView({"--png=-", "-"}, dir / "bulletin.txt");
  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(piped.out, *png);
}

TEST(ViewPng, FailuresSayWhyAndEndWithStatusOne) {
  SKIP_WITHOUT_PICTURES();
  const ScratchDir dir;
  WriteFile(dir / "bulletin.txt", kTable);
  WriteFile(dir / "empty.txt", "@X07@CLS@\x01");
  // One row more than a picture of a million pixels' height holds.
  std::string tall;
  for (int row = 0; row < 62'501; ++row) tall += "x\r\n";
  WriteFile(dir / "tall.txt", tall);
  const std::string too_long = ": the bulletin is too long for one picture: more than 62500 rows\n";
  struct Case {
    std::vector<std::string> args;
    std::string message;
    std::string input = {};  // a file for standard input
  };
  const Case kCases[] = {
      {{"--png", dir / "no/such/folder.png", dir / "bulletin.txt"},
       "longstays-view: cannot write " + (dir / "no/such/folder.png") +
           ": no such folder, or the name is too long\n"},
      {{"--png", "/dev/full", dir / "bulletin.txt"},
       "longstays-view: cannot write /dev/full: no space left on the disk\n"},
      {{"--png", dir.path, dir / "bulletin.txt"},
       "longstays-view: cannot write " + dir.path + ": it is a folder\n"},
      {{"--png", dir / "b.png", dir / "empty.txt"},
       "longstays-view: cannot draw " + (dir / "empty.txt") +
           ": the bulletin shows nothing to draw\n"},
      {{"--png", dir / "b.png", dir / "tall.txt"},
       "longstays-view: cannot draw " + (dir / "tall.txt") + too_long},
      // A bulletin without an end is refused at the first row too many, not read forever: the
      // run's time limit is a failure's, never a wait.
      {{"--png", dir / "b.png", "/dev/zero"}, "longstays-view: cannot draw /dev/zero" + too_long},
      {{"--png", dir / "b.png", "-"},
       "longstays-view: cannot draw standard input" + too_long,
       "/dev/zero"},
      {{"--png", dir / "b.png", dir / "missing.txt"},
       "longstays-view: cannot read " + (dir / "missing.txt") + ": No such file or directory\n"},
  };
  for (const Case& c : kCases) {
    const RunResult result = RunView(c.args, c.input);
    EXPECT_EQ(result.status, 1) << c.message;
    EXPECT_EQ(result.err, c.message);
    EXPECT_EQ(result.out, "");
  }
  EXPECT_FALSE(Exists(dir / "b.png")) << "no picture is started before it is drawn";
}

// The sample BBS in `dir`, and its bulletin for ten rows as `name` there.
void WriteSampleBulletin(const ScratchDir& dir, const std::string& name) {
  RunOptions make_sample;
  make_sample.command = {MAKE_SAMPLE_BBS_EXE};
  make_sample.args = {dir.path};
  ASSERT_EQ(RunLongstays(make_sample).status, 0);
  RunOptions run;
  run.args = {"1", name, "10"};
  run.system = dir / "system";
  run.cwd = dir.path;
  ASSERT_EQ(RunLongstays(run).status, 0);
}

// README shows docs/sample.png as the sample bulletin's picture: it must be what this build
// draws of it, pixel for pixel.
TEST(ViewPng, ReadmesPictureIsTheSampleBulletinAsThisBuildDrawsIt) {
  SKIP_WITHOUT_PICTURES();
  const ScratchDir dir;
  WriteSampleBulletin(dir, "bulletin.txt");
  if (HasFatalFailure()) return;
  ASSERT_EQ(RunView({"--png", dir / "sample.png", dir / "bulletin.txt"}).status, 0);

  const std::optional<std::string> drawn = ReadFile(dir / "sample.png");
  const std::optional<std::string> kept = ReadFile(SAMPLE_PICTURE);
  ASSERT_TRUE(drawn);
  ASSERT_TRUE(kept) << SAMPLE_PICTURE << " is missing";
  const std::optional<Image> drawn_image = DecodePng(*drawn);
  const std::optional<Image> kept_image = DecodePng(*kept);
  ASSERT_TRUE(drawn_image);
  ASSERT_TRUE(kept_image);
  constexpr const char* kRedraw =
      "docs/sample.png is out of date; draw it again with: cmake --build build --target "
      "sample-picture";
  EXPECT_EQ(kept_image->width, drawn_image->width) << kRedraw;
  EXPECT_EQ(kept_image->height, drawn_image->height) << kRedraw;
  EXPECT_TRUE(kept_image->rgb == drawn_image->rgb) << kRedraw;
}

// ---- longstays-view --ansi, as ansilove shows it ------------------------------------------------

// The ANSI file shows on an ANSI board as the viewer draws the bulletin: ansilove, the renderer of
// ANSI display files, draws the viewer's --ansi file (as iCE colours, its bright backgrounds
// bright) pixel for pixel as --png draws the same bulletin, the sample's and one of every colour
// on every background.
TEST(ViewAnsi, AnsiloveDrawsTheAnsiFileAsTheViewerDrawsTheBulletin) {
  SKIP_WITHOUT_PICTURES();
  if (::access("/usr/bin/ansilove", X_OK) != 0) {
    LONGSTAYS_SKIP_FOR_WANT_OF("ansilove is not installed (Debian: ansilove)");
  }
  const ScratchDir dir;
  WriteSampleBulletin(dir, "sample.txt");
  if (HasFatalFailure()) return;
  std::string colours = "@X07@CLS@";
  for (const char background : std::string_view("0123456789ABCDEF")) {
    for (const char foreground : std::string_view("0123456789ABCDEF")) {
      colours += std::string("@X") + background + foreground + "\xDB\xB1";
    }
    colours += "@X07\r\n";
  }
  WriteFile(dir / "colours.txt", colours + "\x01");

  for (const char* bulletin : {"sample.txt", "colours.txt"}) {
    SCOPED_TRACE(bulletin);
    const RunResult ansi = RunView({"--ansi", dir / bulletin});
    ASSERT_EQ(ansi.status, 0) << ansi.err;
    WriteFile(dir / "bulletin.ans", ansi.out);
    RunOptions ansilove;
    ansilove.command = {"/usr/bin/ansilove", "-q", "-i", "-b", "8", "-o", dir / "ansilove.png",
                        dir / "bulletin.ans"};
    const RunResult shown = RunLongstays(ansilove);
    ASSERT_EQ(shown.status, 0) << shown.out << shown.err;
    ASSERT_EQ(RunView({"--png", dir / "viewer.png", dir / bulletin}).status, 0);
    const std::optional<Image> by_ansilove = DecodePng(ReadFile(dir / "ansilove.png").value_or(""));
    const std::optional<Image> by_viewer = DecodePng(ReadFile(dir / "viewer.png").value_or(""));
    ASSERT_TRUE(by_ansilove);
    ASSERT_TRUE(by_viewer);
    EXPECT_EQ(by_ansilove->width, by_viewer->width);
    EXPECT_EQ(by_ansilove->height, by_viewer->height);
    EXPECT_TRUE(by_ansilove->rgb == by_viewer->rgb) << "ansilove shows the ANSI file otherwise";
  }
}

}  // namespace
}  // namespace longstays::preview
