// The bulletin's title, frame, rows and footer, spelled out with the host's display codes.

#include "bulletin/layout.h"

#include <string_view>

#include "text/field_format.h"
#include "version.h"

namespace longstays {

namespace {

constexpr std::string_view kLineEnd = "\r\n";

// The host's display codes.
constexpr std::string_view kFrame = "@X01";
constexpr std::string_view kData = "@X03";
constexpr std::string_view kHeading = "@X05";
constexpr std::string_view kTitle = "@X07";
constexpr std::string_view kClearScreen = "@CLS@";

// The title spells "longstays" in block letters of plain ASCII, five rows high. The fifth row is
// set into the top edge of the frame round the table, so its pieces stand where the frame leaves
// room and the dashes between the letters belong to the edge; the tail of the g runs on into the
// table's top border.
constexpr std::string_view kTitleRow1 =
    "     _                                     _                              ";
constexpr std::string_view kTitleRow2 =
    "    | |   ___     _ __      __ _    ___   | |_    __ _   __   __   ___    ";
constexpr std::string_view kTitleRow3 =
    "    | |  / _ \\   | '_ \\    / _` |  / __|  | __|  / _` |  \\ \\ / /  / __|    ";
constexpr std::string_view kTitleRow4 =
    "    | | | (_) |  | | | |  | (_| |  \\__ \\  | |_  | (_| |   \\ V /   \\__ \\    ";
constexpr std::string_view kTitleEdgeA = "|_|--\\___/---|_| |_|---\\__, |-";
constexpr std::string_view kTitleEdgeB = "|";
constexpr std::string_view kTitleEdgeC = "/---\\__|--\\__,_|----/ /----|___/---";

static_assert(kTitleRow1.size() == 74 && kTitleRow2.size() == 74);
static_assert(kTitleRow3.size() == 75 && kTitleRow4.size() == 75);
static_assert(kTitleEdgeA.size() == 30 && kTitleEdgeB.size() == 1 && kTitleEdgeC.size() == 35);

// The program's name and the credit close the frame's bottom edge, so together they keep the
// corner under the corner of the top edge.
constexpr std::string_view kProgramName = "longstays v" LONGSTAYS_SHORT_VERSION " ";
constexpr std::string_view kCreditData = "who stayed ";
constexpr std::string_view kCreditHeading = "the longest";
static_assert(kProgramName.size() + kCreditData.size() + kCreditHeading.size() == 37);

// Joins the pieces of one line and ends it.
std::string Line(std::initializer_list<std::string_view> pieces) {
  std::string line;
  for (const std::string_view piece : pieces) line += piece;
  line += kLineEnd;
  return line;
}

// One cell of a row: the frame character before it, then its text in the data colour.
void AddCell(std::string& row, std::string_view text) {
  row += kFrame;
  row += "|";
  row += kData;
  row += text;
}

}  // namespace

std::string BulletinHeader() {
  std::string header;
  header += Line({kTitle, kClearScreen, kTitleRow1});
  header += Line({kTitleRow2});
  header += Line({kTitleRow3});
  header += Line({kTitleRow4});
  header += Line({kFrame, "  .-", kTitle, kTitleEdgeA, kFrame, "-", kTitle, kTitleEdgeB, kFrame,
                  "---", kTitle, kTitleEdgeC, kFrame, "--."});
  header += Line({".--+----------------+---------", kTitle, "\\/", kFrame, "--------+----------+--",
                  kTitle, "/------\\", kFrame, "-----+---", kTitle, "\\/", kFrame, "-----."});
  header += Line(
      {kFrame,   "|-",          kHeading,  "#",      kFrame,     "|-",   kHeading,       "Name",
       kFrame,   "-----------", "|-",      kHeading, "Location", kFrame, "----------|-", kHeading,
       "Secs",   kFrame,        "-----|-", kHeading, "Logon",    kFrame, "-|-",          kHeading,
       "Logoff", kFrame,        "|-",      kHeading, "Date",     kFrame, "-----|"});
  return header;
}

std::string BulletinRow(std::uint32_t rank, const CallerRecord& call) {
  // Record text is shown as stored, but a control byte could break the table's lines or reach a
  // caller's terminal as a command, and a caller's "@" could start a display code that clears
  // every viewer's screen, so those become blanks.
  const std::string name = ShowableText(call.name);
  const std::string location = ShowableText(call.location);
  const std::string logon = ShowableText(std::string_view(call.logon_time).substr(0, 5));
  const std::string logoff = ShowableText(std::string_view(call.logoff_time).substr(0, 5));
  const std::string date = ShowableText(call.date);

  std::string row;
  AddCell(row, TwoDigits(rank));
  AddCell(row, " " + PadField(name, 15));
  AddCell(row, " " + PadField(location, 18));
  AddCell(row, " " + FormatDuration(call.seconds_online) + " ");
  AddCell(row, " " + logon + " ");
  AddCell(row, " " + logoff + " ");
  AddCell(row, " " + date + " ");
  row += kFrame;
  row += "|";
  row += kLineEnd;
  return row;
}

std::string BulletinFooter() {
  std::string footer;
  footer += Line(
      {kFrame, "`--+----------------+-------------------+----------+-------+-------+----------'"});
  footer += Line({"  `--------------------------------[", kTitle, kProgramName, kData, kCreditData,
                  kHeading, kCreditHeading, kFrame, "]--'", kTitle});
  footer += '\x01';
  return footer;
}

}  // namespace longstays
