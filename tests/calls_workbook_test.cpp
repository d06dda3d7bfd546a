// Whole runs of longstays-calls --xlsx: the workbook read back from its zip with unzip (and opened
// by LibreOffice where it is installed), for calls whose texts would be formulas, markup or the
// PC's own characters; and the workbook's file replaced whole, or not at all.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "calls/listing.h"
#include "calls/workbook.h"
#include "tests/support/e2e_support.h"
#include "tools/call_image.h"

namespace longstays::test {
namespace {

RunResult RunCommand(const std::string& cwd, std::vector<std::string> command,
                     std::vector<std::string> args = {}) {
  RunOptions options;
  options.command = std::move(command);
  options.args = std::move(args);
  options.cwd = cwd;
  options.timeout_seconds = 120;
  return RunLongstays(options);
}

RunResult RunCalls(const std::string& cwd, std::vector<std::string> args) {
  return RunCommand(cwd, {LONGSTAYS_WORKBOOK_CALLS_EXE}, std::move(args));
}

// A call as the test writes it and the UTF-8 its name must show in the sheet.
struct HostileCall {
  tools::Call call;
  std::string name_utf8;
};

// Names that a sheet would read as formulas, markup, the PC's accents and box characters,
// control bytes, spaces at the ends, nothing at all; the last one's length byte says 255.
std::vector<HostileCall> HostileCalls() {
  const auto call = [](std::string name, std::string location, std::int32_t seconds) {
    return tools::Call{std::move(name), std::move(location), "03/14/96",
                       "21:03:10",      "22:33:10",          seconds};
  };
  return {
      {call("=1+2", "Harbor City", 5400), "=1+2"},
      {call("=HYPERLINK(\"x\")", "a, \"quoted\" place", 59), "=HYPERLINK(\"x\")"},
      {call("+1", "-1", 360000), "+1"},
      {call("-2", "@SUM(A1)", 0), "-2"},
      {call("@cmd|' /C calc'!A0", "=cmd", 3599), "@cmd|' /C calc'!A0"},
      {call("Jos\x82 M\x81ller", "\xC9\xCD\xBB \xB3 \xC8\xCD\xBC", 86399), "José Müller"},
      {call("<b>&amp;</b>", "\x01\x1B[31m", 86400), "<b>&amp;</b>"},
      {call("  padded  ", "\t", -5), "  padded  "},
      {call("", "", 1), ""},
      {call(std::string(30, 'N'), "L", 7), std::string(30, 'N')},
  };
}

std::string HostileFile() {
  std::string bytes;
  for (const HostileCall& hostile : HostileCalls()) bytes += tools::CallRecordBytes(hostile.call);
  // The last record's name claims 255 characters; the field holds 30.
  std::string last = bytes.substr(bytes.size() - tools::kCallRecordSize);
  tools::PutCountedString(last, 1, 255, std::string(30, 'N'));
  bytes.replace(bytes.size() - tools::kCallRecordSize, tools::kCallRecordSize, last);
  return bytes;
}

std::string Unzip(const std::string& cwd, const std::string& workbook, const std::string& entry) {
  // unzip reads a name as a pattern: a bracket stands for itself only in brackets.
  const std::string pattern = std::regex_replace(entry, std::regex(R"re(\[)re"), "[[]");
  const RunResult unzipped = RunCommand(cwd, {"unzip", "-p", workbook, pattern});
  EXPECT_EQ(unzipped.status, 0) << entry << ": " << unzipped.err;
  return unzipped.out;
}

std::string XmlText(std::string text) {
  static const std::regex kEntity("&(amp|lt|gt|quot|apos);");
  static const std::map<std::string, std::string> kChars = {
      {"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"}};
  std::string plain;
  auto at = text.cbegin();
  for (auto it = std::sregex_iterator(text.begin(), text.end(), kEntity);
       it != std::sregex_iterator(); ++it) {
    plain.append(at, text.cbegin() + it->position());
    plain += kChars.at((*it)[1].str());
    at = text.cbegin() + it->position() + it->length();
  }
  plain.append(at, text.cend());
  return plain;
}

// One cell of the sheet as its XML has it.
struct Cell {
  std::string type;   // t="...", empty for a number
  std::string style;  // s="...", empty for none
  std::string value;  // <v>, or the inline string's text
  bool formula = false;
};

// The sheet's cells by their reference ("B2").
std::map<std::string, Cell> Cells(const std::string& sheet) {
  static const std::regex kCell(R"re(<c r="([A-Z]+[0-9]+)"([^>]*?)(/>|>(.*?)</c>))re");
  static const std::regex kType(R"re( t="([^"]*)")re");
  static const std::regex kStyle(R"re( s="([^"]*)")re");
  static const std::regex kValue(R"re(<v>([^<]*)</v>|<t(?: [^>]*)?>([^<]*)</t>)re");
  std::map<std::string, Cell> cells;
  for (auto it = std::sregex_iterator(sheet.begin(), sheet.end(), kCell);
       it != std::sregex_iterator(); ++it) {
    Cell cell;
    const std::string attributes = (*it)[2].str();
    const std::string content = (*it)[4].str();
    std::smatch found;
    if (std::regex_search(attributes, found, kType)) cell.type = found[1].str();
    if (std::regex_search(attributes, found, kStyle)) cell.style = found[1].str();
    if (std::regex_search(content, found, kValue)) {
      cell.value = XmlText(found[1].matched ? found[1].str() : found[2].str());
    }
    cell.formula = content.find("<f") != std::string::npos;
    cells[(*it)[1].str()] = cell;
  }
  return cells;
}

// The number format of style `style` (an index of cellXfs).
std::string NumberFormat(const std::string& styles, const std::string& style) {
  const std::size_t xfs = styles.find("<cellXfs");
  std::size_t at = xfs;
  for (int i = 0; i <= std::stoi(style) && at != std::string::npos; ++i) {
    at = styles.find("<xf ", at + 1);
  }
  std::smatch found;
  const std::string xf = styles.substr(at, styles.find('>', at) - at);
  if (!std::regex_search(xf, found, std::regex(R"re(numFmtId="(\d+)")re"))) return "";
  const std::regex format("<numFmt numFmtId=\"" + found[1].str() + "\" formatCode=\"([^\"]*)\"");
  if (!std::regex_search(styles, found, format)) return "";
  return XmlText(found[1].str());
}

// RFC 4180 records, whatever their line ends.
std::vector<std::vector<std::string>> CsvRecords(const std::string& text) {
  std::vector<std::vector<std::string>> records(1, std::vector<std::string>(1));
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c != '"') {
        records.back().back() += c;
      } else if (i + 1 < text.size() && text[i + 1] == '"') {
        records.back().back() += '"';
        ++i;
      } else {
        quoted = false;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      records.back().emplace_back();
    } else if (c == '\n' || c == '\r') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      if (i + 1 < text.size()) records.emplace_back(1);
    } else {
      records.back().back() += c;
    }
  }
  return records;
}

std::string Column(std::size_t index) { return std::string(1, static_cast<char>('A' + index)); }

TEST(CallsWorkbook, HoldsEveryTextAsTextAndTheTimesAsNumbers) {
  if (!calls::CanWriteWorkbooks()) GTEST_SKIP() << "built without libxlsxwriter";
  const ScratchDir dir;
  WriteFile(dir / "lastcall.dat", HostileFile());
  const RunResult made = RunCalls(dir.path, {"--xlsx", "calls.xlsx"});
  ASSERT_EQ(made.status, 0) << made.err;
  EXPECT_EQ(made.out, "");
  EXPECT_EQ(made.err, "");

  // No formula anywhere in the package, whatever a text starts with.
  const RunResult entries = RunCommand(dir.path, {"unzip", "-Z1", "calls.xlsx"});
  ASSERT_EQ(entries.status, 0) << entries.err;
  std::istringstream names(entries.out);
  for (std::string entry; std::getline(names, entry);) {
    const std::string xml = Unzip(dir.path, "calls.xlsx", entry);
    EXPECT_EQ(xml.find("<f>"), std::string::npos) << entry;
    EXPECT_EQ(xml.find("<f "), std::string::npos) << entry;
  }

  const std::string sheet = Unzip(dir.path, "calls.xlsx", "xl/worksheets/sheet1.xml");
  const std::string styles = Unzip(dir.path, "calls.xlsx", "xl/styles.xml");
  EXPECT_TRUE(
      std::regex_search(sheet, std::regex(R"re(<pane [^>]*ySplit="1"[^>]*state="frozen")re")))
      << sheet.substr(0, 600);
  const std::map<std::string, Cell> cells = Cells(sheet);
  for (std::size_t column = 0; column < calls::kFieldKeys.size(); ++column) {
    const Cell& head = cells.at(Column(column) + "1");
    EXPECT_EQ(head.type, "inlineStr");
    EXPECT_EQ(head.value, calls::kFieldKeys[column]);
  }
  const std::vector<HostileCall> hostile = HostileCalls();
  for (std::size_t i = 0; i < hostile.size(); ++i) {
    SCOPED_TRACE("record " + std::to_string(i));
    const std::string row = std::to_string(i + 2);
    const Cell& number = cells.at("A" + row);
    EXPECT_EQ(number.type, "");
    EXPECT_EQ(number.value, std::to_string(i));
    // An empty text is an empty cell; every other is a string, never read as anything else.
    if (hostile[i].name_utf8.empty()) {
      EXPECT_FALSE(cells.contains("B" + row) && !cells.at("B" + row).value.empty());
    } else {
      EXPECT_EQ(cells.at("B" + row).type, "inlineStr");
      EXPECT_EQ(cells.at("B" + row).value, hostile[i].name_utf8);
    }
    for (const char column : std::string("CDEF")) {
      const std::string at = column + row;
      if (cells.contains(at)) {
        EXPECT_EQ(cells.at(at).type, "inlineStr") << at;
      }
    }
    const Cell& seconds = cells.at("G" + row);
    EXPECT_EQ(seconds.type, "");
    EXPECT_EQ(seconds.value, std::to_string(hostile[i].call.seconds_online));
    const Cell& online = cells.at("H" + row);
    EXPECT_EQ(online.type, "");
    EXPECT_NEAR(std::stod(online.value), hostile[i].call.seconds_online / 86400.0, 1e-12);
    EXPECT_EQ(NumberFormat(styles, online.style.empty() ? "0" : online.style), "[h]:mm:ss");
    for (std::size_t column = 0; column < calls::kFieldKeys.size(); ++column) {
      const std::string at = Column(column) + row;
      if (cells.contains(at)) {
        EXPECT_FALSE(cells.at(at).formula) << at;
      }
    }
  }
  EXPECT_EQ(cells.at("C7").value, "╔═╗ │ ╚═╝");
  EXPECT_EQ(cells.at("C8").value, "☺←[31m");
  EXPECT_EQ(cells.at("C9").value, "○");
  EXPECT_FALSE(cells.contains("A" + std::to_string(hostile.size() + 2)));

  // In the bulletin's order, the rows follow the ranked CSV's.
  const RunResult ranked = RunCalls(dir.path, {"--ranked", "--xlsx", "ranked.xlsx"});
  ASSERT_EQ(ranked.status, 0) << ranked.err;
  const RunResult csv = RunCalls(dir.path, {"--ranked", "--csv"});
  const std::vector<std::vector<std::string>> records = CsvRecords(csv.out);
  ASSERT_EQ(records.size(), hostile.size() + 1);
  const std::map<std::string, Cell> ranked_cells =
      Cells(Unzip(dir.path, "ranked.xlsx", "xl/worksheets/sheet1.xml"));
  for (std::size_t i = 1; i < records.size(); ++i) {
    EXPECT_EQ(ranked_cells.at("A" + std::to_string(i + 1)).value, records[i][0]) << i;
  }
}

// LibreOffice's own reading of the workbook, as it shows it, is the CSV form's text field for
// field.
TEST(CallsWorkbook, OpensInASpreadsheetAsTheCsvShowsIt) {
  if (!calls::CanWriteWorkbooks()) GTEST_SKIP() << "built without libxlsxwriter";
  if (::access("/usr/bin/soffice", X_OK) != 0) {
    LONGSTAYS_SKIP_FOR_WANT_OF("LibreOffice is not installed (Debian: libreoffice-calc-nogui)");
  }
  const ScratchDir dir;
  WriteFile(dir / "lastcall.dat", HostileFile());
  ASSERT_EQ(RunCalls(dir.path, {"--xlsx", "calls.xlsx"}).status, 0);
  // Shown as the cells show them ("as shown" is the filter's ninth token), in UTF-8 (76).
  const RunResult converted = RunCommand(
      dir.path, {"/usr/bin/env", "HOME=" + dir.path, "/usr/bin/soffice", "--headless",
                 "--convert-to", "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true",
                 "--outdir", dir / "converted", "calls.xlsx"});
  ASSERT_EQ(converted.status, 0) << converted.err;
  const std::optional<std::string> shown = ReadFile(dir / "converted/calls.csv");
  ASSERT_TRUE(shown.has_value()) << converted.out << converted.err;
  const RunResult csv = RunCalls(dir.path, {"--csv"});
  ASSERT_EQ(csv.status, 0) << csv.err;
  EXPECT_EQ(CsvRecords(*shown), CsvRecords(csv.out));
}

// The workbook's file holds the old workbook or the whole new one, never a part; and it is only
// ever a file, never the calls' own, a folder or a device.
TEST(CallsWorkbook, IsWrittenWholeOrNotAtAll) {
  if (!calls::CanWriteWorkbooks()) {
    const ScratchDir dir;
    WriteFile(dir / "lastcall.dat", HostileFile());
    const RunResult refused = RunCalls(dir.path, {"--xlsx", "calls.xlsx"});
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("built without libxlsxwriter"), std::string::npos) << refused.err;
    EXPECT_FALSE(Exists(dir / "calls.xlsx"));
    GTEST_SKIP() << "built without libxlsxwriter";
  }
  const ScratchDir dir;
  const std::string calls = HostileFile();
  WriteFile(dir / "lastcall.dat", calls);
  WriteFile(dir / "old.xlsx", "the old workbook");
  ASSERT_EQ(::mkdir((dir / "folder").c_str(), 0755), 0);
  ::chmod((dir / "old.xlsx").c_str(), 0640);

  // An old workbook is replaced, keeping its permissions.
  const RunResult replaced = RunCalls(dir.path, {"--xlsx", "old.xlsx"});
  ASSERT_EQ(replaced.status, 0) << replaced.err;
  EXPECT_TRUE(ReadFile(dir / "old.xlsx").value_or("").starts_with("PK"));
  struct stat status {};
  ASSERT_EQ(::stat((dir / "old.xlsx").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0640u);
  // A link to it leads there: the link stays, and the workbook it names is replaced.
  ASSERT_EQ(::symlink("old.xlsx", (dir / "to-old.xlsx").c_str()), 0);
  WriteFile(dir / "old.xlsx", "the old workbook");
  const RunResult through_link = RunCalls(dir.path, {"--xlsx", "to-old.xlsx"});
  ASSERT_EQ(through_link.status, 0) << through_link.err;
  ASSERT_EQ(::lstat((dir / "to-old.xlsx").c_str(), &status), 0);
  EXPECT_TRUE(S_ISLNK(status.st_mode));
  EXPECT_TRUE(ReadFile(dir / "old.xlsx").value_or("").starts_with("PK"));
  ASSERT_EQ(::stat((dir / "old.xlsx").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0640u);

  struct Case {
    std::string listed;    // the file of calls
    std::string workbook;  // the --xlsx file
    std::string message;   // what standard error tells
  };
  WriteFile(dir / "cut.dat", calls.substr(0, calls.size() - 1));
  ASSERT_EQ(::symlink("lastcall.dat", (dir / "link.xlsx").c_str()), 0);
  const Case kCases[] = {
      {"cut.dat", "old.xlsx", "cut.dat is damaged: it ends in a partial record"},
      {"absent.dat", "old.xlsx", "cannot read absent.dat: no such file"},
      {"lastcall.dat", "lastcall.dat", "cannot write lastcall.dat: it is the file being listed"},
      {"lastcall.dat", "link.xlsx", "cannot write link.xlsx: it is the file being listed"},
      {"lastcall.dat", "folder", "cannot write folder: it is a folder"},
      {"lastcall.dat", "/dev/null", "cannot write /dev/null: not a regular file"},
      {"lastcall.dat", "none/calls.xlsx", "cannot write none/calls.xlsx: no such folder"},
  };
  const std::string before = *ReadFile(dir / "old.xlsx");
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.listed + " to " + c.workbook);
    const RunResult failed = RunCalls(dir.path, {"--xlsx", c.workbook, c.listed});
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.out, "");
    EXPECT_NE(failed.err.find("longstays-calls: " + c.message), std::string::npos) << failed.err;
    EXPECT_EQ(ReadFile(dir / "old.xlsx"), before);
    EXPECT_EQ(ReadFile(dir / "lastcall.dat"), calls);
  }
  // Nothing was left beside the files: no scratch or new file under another name.
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path)) {
    left.push_back(entry.path().filename().string());
  }
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"cut.dat", "folder", "lastcall.dat", "link.xlsx",
                                            "old.xlsx", "to-old.xlsx"}));
}

// The record numbers of a sheet's rows, from the second row down.
std::vector<std::string> RowNumbers(const std::string& cwd, const std::string& workbook) {
  const std::map<std::string, Cell> cells = Cells(Unzip(cwd, workbook, "xl/worksheets/sheet1.xml"));
  std::vector<std::string> numbers;
  for (std::size_t row = 2; cells.contains("A" + std::to_string(row)); ++row) {
    numbers.push_back(cells.at("A" + std::to_string(row)).value);
  }
  return numbers;
}

// The same filter as every other form: the rows are the kept calls, in either order, the CSV's
// record for record; a standard output it never writes need not be there. The list by caller and
// the records are refused before anything is made.
TEST(CallsWorkbook, HoldsTheCallsKeptAsTheOtherFormsDo) {
  if (!calls::CanWriteWorkbooks()) GTEST_SKIP() << "built without libxlsxwriter";
  const ScratchDir dir;
  WriteFile(dir / "lastcall.dat", HostileFile());
  // ASCII case is ignored, the PC's accented letters are compared as bytes.
  const std::vector<std::string> kExcluded = {"--exclude",         "=hyperlink(\"X\")", "--exclude",
                                              "JOS\x82 M\x81LLER", "--exclude",         "+1"};
  for (const bool ranked : {false, true}) {
    SCOPED_TRACE(ranked ? "ranked" : "in the file's order");
    std::vector<std::string> args = kExcluded;
    if (ranked) args.emplace_back("--ranked");
    // A window of the calls' one day keeps them all; a window before it, none.
    const std::vector<std::string> before = {"--until", "1996-03-13", "--xlsx", "none.xlsx"};
    args.insert(args.end(), {"--since", "1996-03-14", "--until=1996-03-14"});
    std::vector<std::string> csv_args = args;
    csv_args.emplace_back("--csv");
    const RunResult csv = RunCalls(dir.path, csv_args);
    ASSERT_EQ(csv.status, 0) << csv.err;
    std::vector<std::string> expected;
    for (const std::vector<std::string>& record : CsvRecords(csv.out)) {
      if (record[0] != "record_number") expected.push_back(record[0]);
    }
    ASSERT_EQ(expected.size(), HostileCalls().size() - kExcluded.size() / 2);
    args.insert(args.end(), {"--xlsx", "kept.xlsx"});
    const RunResult made = RunCalls(dir.path, args);
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(RowNumbers(dir.path, "kept.xlsx"), expected);
    const RunResult none = RunCalls(dir.path, before);
    ASSERT_EQ(none.status, 0) << none.err;
    EXPECT_EQ(RowNumbers(dir.path, "none.xlsx"), std::vector<std::string>{});
  }

  RunOptions closed;
  closed.command = {"/bin/sh", "-c", "exec \"$0\" \"$@\" >&-", LONGSTAYS_WORKBOOK_CALLS_EXE};
  closed.args = {"--xlsx", "closed.xlsx"};
  closed.cwd = dir.path;
  const RunResult without_stdout = RunLongstays(closed);
  EXPECT_EQ(without_stdout.status, 0) << without_stdout.err;
  EXPECT_EQ(RowNumbers(dir.path, "closed.xlsx").size(), HostileCalls().size());

  for (const std::string_view option : {"--by-caller", "--records"}) {
    const RunResult refused = RunCalls(dir.path, {"--xlsx", "refused.xlsx", std::string(option)});
    EXPECT_EQ(refused.status, 2) << option;
    EXPECT_EQ(refused.out, "");
    EXPECT_NE(refused.err.find("longstays-calls: option '" + std::string(option) +
                               "' conflicts with '--xlsx'\n"),
              std::string::npos)
        << refused.err;
    EXPECT_FALSE(Exists(dir / "refused.xlsx")) << option;
  }
}

TEST(CallsWorkbook, HelpTellsWhetherTheBuildHasIt) {
  const ScratchDir dir;
  const RunResult help = RunCalls(dir.path, {"--help"});
  ASSERT_EQ(help.status, 0) << help.err;
  const bool has = help.out.find("--xlsx WORKBOOK  a spreadsheet file") != std::string::npos;
  const bool lacks = help.out.find("--xlsx WORKBOOK  not in this build") != std::string::npos;
  EXPECT_EQ(has, calls::CanWriteWorkbooks()) << help.out;
  EXPECT_EQ(lacks, !calls::CanWriteWorkbooks()) << help.out;
}

}  // namespace
}  // namespace longstays::test
