// Tests of the bulletin's layout: the header, a row and the footer, byte for byte.

#include "bulletin/layout.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/last_callers.h"
#include "tests/support/bulletin_text.h"
#include "tools/call_image.h"

namespace longstays::test {
namespace {

// Builds the header, rows and footer through BulletinHeader, BulletinRow and BulletinFooter and
// compares them with text and numbers written out by hand, so a change of layout has to be made
// here as well. The checks work on two levels: the raw bytes with their colour codes, and the text
// that Visible leaves without them, where columns can be counted. The constant Night Owl call and
// its row are shared by the row tests, which change fields of the call and see which frame
// characters move. The last test alone starts from an encoded record and passes it through
// DecodeCallerRecord first.
const CallerRecord kNightOwl{"Night Owl", "Harbor City", "03/14/96", "21:03:10", "22:33:10", 5400};

// The Night Owl call as the first row, written out by hand.
const std::string kNightOwlRow =
    "@X01|@X0301@X01|@X03 Night Owl      @X01|@X03 Harbor City       @X01|@X03 01:30:00 "
    "@X01|@X03 21:03 @X01|@X03 22:33 @X01|@X03 03/14/96 @X01|\r\n";

// Positions count from 0 in the visible text, so colour codes do not shift them. A '|' inside a
// name or location would be counted as frame too, so the calls given here must not hold one.
std::vector<std::size_t> FrameColumns(const std::string& row) {
  const std::string shown = Visible(row);
  std::vector<std::size_t> columns;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    if (shown[i] == '|') columns.push_back(i);
  }
  return columns;
}

// Title art may hold any printable ASCII but no code of its own and no line break.
bool IsPlainArt(std::string_view art) {
  for (const char c : art) {
    // Bytes from 0x80 up fail whether char is signed or not: they are negative and below 0x20, or
    // else above 0x7E. An '@' is refused because it would start a code.
    if (c < 0x20 || c > 0x7E || c == '@') return false;
  }
  return true;
}

TEST(Bulletin, EmptyBulletinHasTheFixedFrame) {
  const std::string bulletin = BulletinHeader() + BulletinFooter();
  EXPECT_EQ(bulletin.size(), kEmptyBulletinSize);
  EXPECT_EQ(BulletinHeader(), kBulletinHeader);
  EXPECT_EQ(BulletinFooter(), kBulletinFooter);
  const std::vector<std::string> lines = Lines(bulletin);
  // The header gives seven lines and the footer three: the bottom border, the credit line and the
  // end byte. This must stop the test on a mismatch, because the lines are indexed up to 9 below.
  ASSERT_EQ(lines.size(), 10u);

  EXPECT_EQ(lines[0].substr(0, 9), "@X07@CLS@");
  const std::size_t art_lengths[] = {74, 74, 75, 75};
  for (std::size_t row = 0; row < 4; ++row) {
    // The first title row shares its line with the nine bytes of opening codes, which are cut off
    // before the art is measured.
    const std::string art = row == 0 ? lines[0].substr(9) : lines[row];
    EXPECT_EQ(art.size(), art_lengths[row]) << "title row " << row + 1;
    EXPECT_TRUE(IsPlainArt(art)) << art;
  }

  // The top edge of the frame, with the title art's last row set into it at fixed places.
  const std::string& edge = lines[4];
  // The terms are the pieces in order, each 4 being a colour code. They add up to 105 bytes; the
  // seven codes take 28 of them, which leaves the 77 visible characters checked below.
  ASSERT_EQ(edge.size(), 4u + 4 + 4 + 30 + 4 + 1 + 4 + 1 + 4 + 3 + 4 + 35 + 4 + 3);
  EXPECT_EQ(edge.substr(0, 12), "@X01  .-@X07");
  EXPECT_EQ(edge.substr(42, 9), "@X01-@X07");
  EXPECT_EQ(edge.substr(52, 11), "@X01---@X07");
  EXPECT_EQ(edge.substr(98), "@X01--.");
  EXPECT_TRUE(IsPlainArt(edge.substr(12, 30)));
  EXPECT_TRUE(IsPlainArt(edge.substr(51, 1)));
  EXPECT_TRUE(IsPlainArt(edge.substr(63, 35)));
  EXPECT_EQ(Visible(edge).size(), 77u);

  // The table's top border, its column headings, and (with no rows) its bottom border.
  EXPECT_EQ(lines[5],
            ".--+----------------+---------@X07\\/@X01--------+----------+--@X07/------\\@X01"
            "-----+---@X07\\/@X01-----.");
  EXPECT_EQ(lines[6],
            "@X01|-@X05#@X01|-@X05Name@X01-----------|-@X05Location@X01----------|-@X05Secs"
            "@X01-----|-@X05Logon@X01-|-@X05Logoff@X01|-@X05Date@X01-----|");
  EXPECT_EQ(Visible(lines[6]),
            "|-#|-Name-----------|-Location----------|-Secs-----|-Logon-|-Logoff|-Date-----|");
  EXPECT_EQ(lines[7],
            "@X01`--+----------------+-------------------+----------+-------+-------+-------"
            "---'");

  // The credit line stands between fixed pieces and closes the frame in column 76.
  const std::string& credit = lines[8];
  const std::string opening = "  `--------------------------------[@X07longstays v1.0 @X03";
  ASSERT_GT(credit.size(), opening.size());
  EXPECT_EQ(credit.substr(0, opening.size()), opening);
  EXPECT_EQ(credit.substr(credit.size() - 12), "@X01]--'@X07");
  // The search starts after the fixed opening, so the code found is the one that splits the
  // variable text in two. Only the combined length of the two pieces is fixed, at 22, so the split
  // may move without breaking the frame.
  const std::size_t heading_code = credit.find("@X05", opening.size());
  ASSERT_NE(heading_code, std::string::npos);
  const std::string piece1 = credit.substr(opening.size(), heading_code - opening.size());
  const std::string piece2 = credit.substr(heading_code + 4, credit.size() - 12 - heading_code - 4);
  EXPECT_EQ(piece1.size() + piece2.size(), 22u);
  EXPECT_TRUE(IsPlainArt(piece1 + piece2));
  EXPECT_EQ(Visible(credit).size(), 77u);
  // Columns count from 0, so the last of 77 characters stands at 76.
  EXPECT_EQ(Visible(credit).rfind('\''), 76u);

  EXPECT_EQ(lines[9], "\x01");  // the end byte, with no line end after it
  EXPECT_EQ(bulletin.substr(bulletin.size() - 7), "@X07\r\n\x01");
}

TEST(Bulletin, HeaderLinesHaveTheirVisibleWidths) {
  const std::vector<std::string> lines = Lines(BulletinHeader());
  ASSERT_EQ(lines.size(), 8u);  // seven lines and nothing after the last CR LF
  const std::size_t widths[] = {74, 74, 75, 75, 77, 79, 79};
  for (std::size_t i = 0; i < 7; ++i) EXPECT_EQ(Visible(lines[i]).size(), widths[i]) << i;
  EXPECT_EQ(lines[7], "");
  // The table's junctions stand over the columns' frame characters.
  const std::string border = Visible(lines[5]);
  std::vector<std::size_t> junctions;
  for (std::size_t i = 0; i < border.size(); ++i) {
    if (border[i] == '+') junctions.push_back(i);
  }
  // Column 59, between Logon and Logoff, has a frame character in the rows but no junction here,
  // because the title art's last strokes cross the border from 54 to 61.
  EXPECT_EQ(junctions, (std::vector<std::size_t>{3, 20, 40, 51, 67}));
}

TEST(BulletinRow, NightOwlRowIsWrittenExactly) {
  // The 5400 seconds become 01:30:00, rank 1 gets a leading zero, and the logon and logoff times
  // lose their seconds.
  const std::string row = BulletinRow(1, kNightOwl);
  EXPECT_EQ(row, kNightOwlRow);
  EXPECT_EQ(row.size(), kRowSize);
  EXPECT_EQ(Visible(row),
            "|01| Night Owl      | Harbor City       | 01:30:00 | 21:03 | 22:33 | 03/14/96 |\r\n");
}

TEST(BulletinRow, FrameCharactersStandInTheirColumns) {
  struct ColumnsCase {
    const char* what;
    std::uint32_t rank;
    CallerRecord call;
    std::vector<std::size_t> columns;
  };
  // Name and location are cut or padded to a fixed width, so they never move the frame. The other
  // cells follow their text: a logon of "9:41" is one character short and pulls the later marks
  // from 59, 67, 78 to 58, 66, 77, while rank 100 pushes all but the first mark one to the right.
  const std::vector<std::size_t> usual = {0, 3, 20, 40, 51, 59, 67, 78};
  const ColumnsCase cases[] = {
      {"usual widths", 1, kNightOwl, usual},
      {"long name and location are cut",
       42,
       {"Hexadecimal Harriet", "Upper Kettlewick-on-Sea", "03/14/96", "16:30:27", "18:02:03", 5496},
       usual},
      {"empty texts keep their cells", 7, {"", "", "03/14/96", "00:00", "00:00", 0}, usual},
      {"short logon time",
       1,
       {"Night Owl", "Harbor City", "03/14/96", "9:41", "22:33:10", 5400},
       {0, 3, 20, 40, 51, 58, 66, 77}},
      {"rank 100", 100, kNightOwl, {0, 4, 21, 41, 52, 60, 68, 79}},
      {"a hundred hours",
       1,
       {"Night Owl", "Harbor City", "03/14/96", "21:03:10", "22:33:10", 360000},
       {0, 3, 20, 40, 52, 60, 68, 79}},
      {"short date",
       1,
       {"Night Owl", "Harbor City", "3/4/96", "21:03:10", "22:33:10", 5400},
       {0, 3, 20, 40, 51, 59, 67, 76}},
  };
  for (const ColumnsCase& c : cases) {
    EXPECT_EQ(FrameColumns(BulletinRow(c.rank, c.call)), c.columns) << c.what;
  }
}

TEST(BulletinRow, CellsShowTheirFieldsCutAndPadded) {
  struct CellsCase {
    std::uint32_t rank;
    CallerRecord call;
    std::string visible;
  };
  // The seconds sit on both sides of a carry: 59 gives 00:00:59, 60 gives 00:01:00, and 1159 is 19
  // minutes and 19 seconds. A negative time has one sign in front of the whole, and rank 70000,
  // too large for 16 bits, is written in full.
  const CellsCase cases[] = {
      {2,
       {"Abcdefghijklmnopqrst", "Rye", "01/02/96", "09:41:07", "10:00:00", 1159},
       "|02| Abcdefghijklmno| Rye               | 00:19:19 | 09:41 | 10:00 | 01/02/96 |"},
      {3,
       {"Smith", "Oslo", "01/02/96", "9:41", "10:00", 59},
       "|03| Smith          | Oslo              | 00:00:59 | 9:41 | 10:00 | 01/02/96 |"},
      {100,
       {"Smith", "Oslo", "01/02/96", "09:41:07", "10:00:00", 60},
       "|100| Smith          | Oslo              | 00:01:00 | 09:41 | 10:00 | 01/02/96 |"},
      {70000,
       {"Smith", "Oslo", "01/02/96", "09:41:07", "10:00:00", -5400},
       "|70000| Smith          | Oslo              | -01:30:00 | 09:41 | 10:00 | 01/02/96 |"},
  };
  for (const CellsCase& c : cases)
    EXPECT_EQ(Visible(BulletinRow(c.rank, c.call)), c.visible + "\r\n");
}

TEST(BulletinRow, ControlBytesInRecordTextBecomeBlanks) {
  // The length 14 is given because the name holds a zero byte, at which a plain literal would end.
  // The date and logon literals are split after their escapes, since the digits that follow would
  // otherwise be read as part of the hexadecimal number.
  const CallerRecord call{std::string("Ni\x1b[2Jg\0t\r\nOw\x7f", 14),
                          "Harbor\tCity",
                          "03/14\x07"
                          "96",
                          "21\x08"
                          "03:10",
                          "22:33\x1a",
                          5400};
  const std::string row = BulletinRow(1, call);
  EXPECT_EQ(Visible(row),
            "|01| Ni [2Jg t  Ow  | Harbor City       | 01:30:00 | 21 03 | 22:33 | 03/14 96 |\r\n");
  // One blank replaces one byte, even for CR LF, so the row keeps its size and the text cannot
  // break the line or begin an escape sequence.
  EXPECT_EQ(row.size(), kRowSize);
}

TEST(BulletinRow, HighBytesPassThroughAsStored) {
  // Letters and line drawing of the host's character set.
  const CallerRecord call{"J\x94rg \x8e", "\xc9\xcd\xbb", "03/14/96", "21:03:10", "22:33:10", 60};
  // Where char is signed these bytes are negative, so a control test that compares a plain char
  // with 0x20 would blank them. Padding counts bytes: the six of the name get nine blanks to fill
  // 15.
  EXPECT_EQ(Visible(BulletinRow(1, call)),
            "|01| J\x94rg \x8e         | \xc9\xcd\xbb               | 00:01:00 | 21:03 | 22:33 |"
            " 03/14/96 |\r\n");
}

TEST(BulletinRow, OverlongDateShowsWhatItsFieldHolds) {
  std::string record =
      tools::CallRecordBytes({"Night Owl", "Harbor City", "", "21:03:10", "22:33:10", 5400});
  // The date is stored with a count of 200 although its text has eight characters. The row must
  // still match the handwritten one, so nothing beyond the date may reach the cell.
  tools::PutCountedString(record, 63, 200, "03/14/96");
  const CallerRecord call =
      DecodeCallerRecord(reinterpret_cast<const unsigned char*>(record.data()));
  EXPECT_EQ(BulletinRow(1, call), kNightOwlRow);
}

}  // namespace
}  // namespace longstays::test
