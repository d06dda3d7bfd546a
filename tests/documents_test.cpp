// The project's markdown documents: every relative link leads to a file or folder of the source,
// and to a heading there when it names one; every manual page they send a reader to exists.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/e2e_support.h"
#include "tests/support/test_util.h"

namespace longstays::test {
namespace {

namespace fs = std::filesystem;

// The anchor a heading gets where the documents are read: lower case, letters, digits, blanks,
// hyphens and underscores kept, each blank a hyphen.
std::string Anchor(const std::string& heading) {
  std::string anchor;
  for (const char c : heading) {
    const auto u = static_cast<unsigned char>(c);
    if (std::isalnum(u) || c == '-' || c == '_') {
      anchor += static_cast<char>(std::tolower(u));
    } else if (c == ' ') {
      anchor += '-';
    }
  }
  return anchor;
}

// The document's text outside fenced code blocks, a line each, and the anchors of its headings.
struct Prose {
  std::vector<std::string> lines;
  std::set<std::string> anchors;
};

Prose ProseOf(const std::string& text) {
  Prose prose;
  std::istringstream in(text);
  bool fenced = false;
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("```")) {
      fenced = !fenced;
      continue;
    }
    if (fenced) continue;
    if (line.starts_with("#")) {
      const std::size_t text_start = line.find_first_not_of("# ");
      if (text_start != std::string::npos) prose.anchors.insert(Anchor(line.substr(text_start)));
    }
    prose.lines.push_back(line);
  }
  return prose;
}

// Every relative link of the markdown file `document` that leads nowhere, as "target: why".
std::vector<std::string> BrokenLinks(const fs::path& document) {
  std::vector<std::string> broken;
  const Prose prose = ProseOf(ReadFile(document.string()).value_or(""));
  // A link or picture: [text](target) or ![text](target), outside inline code.
  const std::regex link(R"(!?\[[^\]]*\]\(([^)\s]+)\))");
  const std::regex code_span("`[^`]*`");
  for (const std::string& raw : prose.lines) {
    const std::string line = std::regex_replace(raw, code_span, "``");
    for (std::sregex_iterator it(line.begin(), line.end(), link), end; it != end; ++it) {
      const std::string target = (*it)[1];
      if (target.find("://") != std::string::npos || target.starts_with("mailto:")) continue;
      const std::size_t hash = target.find('#');
      const std::string file = target.substr(0, hash);
      const fs::path path = file.empty() ? document : document.parent_path() / file;
      if (!fs::exists(path)) {
        broken.push_back(target + ": no such file or folder");
        continue;
      }
      if (hash == std::string::npos) continue;
      const std::string anchor = target.substr(hash + 1);
      if (path.extension() != ".md" || !fs::is_regular_file(path)) {
        broken.push_back(target + ": a heading of a file that is no markdown document");
      } else if (!ProseOf(ReadFile(path.string()).value_or("")).anchors.contains(anchor)) {
        broken.push_back(target + ": no heading #" + anchor);
      }
    }
  }
  return broken;
}

// The checker on small documents, each with the fault it must find or the kind of link it must
// pass.
TEST(Documents, BrokenLinksFindsWhatLeadsNowhere) {
  struct Case {
    const char* name;
    const char* text;
    std::vector<std::string> broken;
  };
  const std::vector<Case> cases = {
      {"a file, a folder and a heading that exist",
       "# Top\n[b](other.md) [d](sub) [h](other.md#the-other-ones-heading) [self](#top)\n",
       {}},
      {"a missing file",
       "see [gone](gone.md) and ![pic](sub/pic.png)\n",
       {"gone.md: no such file or folder", "sub/pic.png: no such file or folder"}},
      {"a missing heading",
       "[h](other.md#nothing-here) [self](#nor-here)\n",
       {"other.md#nothing-here: no heading #nothing-here", "#nor-here: no heading #nor-here"}},
      {"a heading of a folder",
       "[h](sub#top)\n",
       {"sub#top: a heading of a file that is no markdown document"}},
      {"links in code and to the web are not the source's",
       "`[a](gone.md)`\n```\n[b](gone.md)\n```\n[w](https://example.org/x.md)\n",
       {}},
  };
  const ScratchDir scratch;
  WriteFile(scratch / "other.md", "# The other one's heading\n");
  fs::create_directory(scratch / "sub");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(scratch / "doc.md", c.text);
    EXPECT_EQ(BrokenLinks(scratch / "doc.md"), c.broken);
  }
}

// README, HACKING, the guides under docs/ and the benchmark's story.
std::vector<fs::path> Documents() {
  const fs::path source = LONGSTAYS_SOURCE_DIR;
  std::vector<fs::path> documents = {source / "README.md", source / "HACKING.md",
                                     source / "bench" / "README.md"};
  for (const auto& entry : fs::directory_iterator(source / "docs")) {
    if (entry.path().extension() == ".md") documents.push_back(entry.path());
  }
  return documents;
}

TEST(Documents, EveryRelativeLinkLeadsToTheSource) {
  for (const fs::path& document : Documents()) {
    SCOPED_TRACE(document.string());
    ASSERT_TRUE(ReadFile(document.string()).has_value()) << "cannot read it";
    EXPECT_EQ(BrokenLinks(document), std::vector<std::string>{});
  }
}

// A rendered page a document tells the reader to open, `man -l build/man/NAME.1`, is one the
// build writes from man/NAME.1.in.
TEST(Documents, EveryRenderedManualPageNamedHasItsTemplate) {
  const fs::path source = LONGSTAYS_SOURCE_DIR;
  const std::regex rendered(R"(build/man/([a-z-]+\.1)\b)");
  int named = 0;
  for (const fs::path& document : Documents()) {
    const std::string text = ReadFile(document.string()).value_or("");
    for (std::sregex_iterator it(text.begin(), text.end(), rendered), end; it != end; ++it) {
      ++named;
      EXPECT_TRUE(fs::is_regular_file(source / "man" / ((*it)[1].str() + ".in")))
          << document << " names " << (*it)[0] << ", which no manual page template makes";
    }
  }
  EXPECT_GT(named, 0) << "no document tells how to read a manual page before installing";
}

// The package's changelog names every program and every option of its manual page's synopsis,
// so that what the first release holds is all there. The package's names of a form's helpers are
// checked too: the picture's and the workbook's.
TEST(Documents, TheChangelogNamesEveryProgramAndForm) {
  const fs::path source = LONGSTAYS_SOURCE_DIR;
  const std::string changelog = ReadFile((source / "packaging/changelog.in").string()).value_or("");
  ASSERT_FALSE(changelog.empty()) << "cannot read packaging/changelog.in";
  const std::regex option(R"(\\-\\-([a-z]+))");
  for (const char* program : {"longstays", "longstays-view", "longstays-calls"}) {
    const std::string page =
        ReadFile((source / "man" / (std::string(program) + ".1.in")).string()).value_or("");
    const std::size_t synopsis = page.find(".SH SYNOPSIS");
    ASSERT_NE(synopsis, std::string::npos) << program << "(1) has no synopsis";
    const std::string text = page.substr(synopsis, page.find(".SH ", synopsis + 1) - synopsis);
    EXPECT_NE(changelog.find(std::string(program) + " "), std::string::npos)
        << "the changelog does not name " << program;
    for (std::sregex_iterator it(text.begin(), text.end(), option), end; it != end; ++it) {
      EXPECT_NE(changelog.find("--" + (*it)[1].str()), std::string::npos)
          << "the changelog does not name " << program << "'s --" << (*it)[1];
    }
  }
  for (const char* package : {"longstays-png", "longstays-xlsx"}) {
    EXPECT_NE(changelog.find(package), std::string::npos)
        << "the changelog does not name " << package;
  }
}

// systemd's name for the exit status `status`, as `systemd-analyze exit-status` gives it: empty
// where it has none, nullopt where the tool cannot tell.
std::optional<std::string> SystemdStatusName(int status) {
  const std::string command =
      "systemd-analyze exit-status " + std::to_string(status) + " 2>/dev/null";
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  std::string out;
  char part[256];
  for (std::size_t got; (got = std::fread(part, 1, sizeof part, pipe)) > 0;) out.append(part, got);
  if (::pclose(pipe) != 0) return std::nullopt;
  std::smatch row;
  if (!std::regex_search(out, row, std::regex("\n(\\S+) +" + std::to_string(status) + " "))) {
    return std::nullopt;
  }
  return row[1] == "-" ? std::string() : row[1].str();
}

// docs/scheduling.md's table of what systemd shows for a failed run has a row for every status
// of longstays(1)'s EXIT STATUS but 0, each with the name systemd really gives that number.
TEST(Documents, TheSchedulingTableReadsEveryStatusAsSystemdShowsIt) {
  if (!SystemdStatusName(1).has_value()) {
    LONGSTAYS_SKIP_FOR_WANT_OF("systemd-analyze is not installed (Debian: systemd)");
  }
  const fs::path source = LONGSTAYS_SOURCE_DIR;
  const std::string page = ReadFile((source / "man/longstays.1.in").string()).value_or("");
  const std::size_t start = page.find(".SH EXIT STATUS");
  ASSERT_NE(start, std::string::npos) << "longstays(1) has no EXIT STATUS";
  const std::string section = page.substr(start, page.find(".SS ", start) - start);
  std::set<int> statuses;
  const std::regex entry(R"(\.TP\n\.B ([0-9]+)\n)");
  for (std::sregex_iterator it(section.begin(), section.end(), entry), end; it != end; ++it) {
    if ((*it)[1] != "0") statuses.insert(std::stoi((*it)[1]));
  }
  ASSERT_GT(statuses.size(), 5u) << "the EXIT STATUS entries are no longer read";

  const std::string guide = ReadFile((source / "docs/scheduling.md").string()).value_or("");
  const std::regex row(R"(\n\| `status=([0-9]+)(/([A-Z_]+))?` \| ([0-9]+): )");
  std::set<int> rows;
  for (std::sregex_iterator it(guide.begin(), guide.end(), row), end; it != end; ++it) {
    const int status = std::stoi((*it)[1]);
    SCOPED_TRACE("status=" + (*it)[1].str());
    rows.insert(status);
    EXPECT_EQ((*it)[4], (*it)[1]) << "the row reads another status than it shows";
    EXPECT_EQ(SystemdStatusName(status), (*it)[3].str()) << "systemd names it otherwise";
  }
  EXPECT_EQ(rows, statuses) << "the table's statuses are not the manual's";
}

// docs/scheduling.md names the bulletins that the systemd example's instances write, node 1's and
// node 2's, as its ExecStart= makes them.
TEST(Documents, TheSchedulingGuideNamesTheBulletinsTheUnitsWrite) {
  const fs::path source = LONGSTAYS_SOURCE_DIR;
  const std::string unit =
      ReadFile((source / "packaging/longstays@.service").string()).value_or("");
  std::smatch exec;
  ASSERT_TRUE(std::regex_search(unit, exec, std::regex(R"(\nExecStart=\S+ %i (\S+) )")))
      << "the service has no ExecStart= with a bulletin";
  const std::string bulletin = fs::path(exec[1].str()).filename().string();
  const std::string guide = ReadFile((source / "docs/scheduling.md").string()).value_or("");
  for (const char* node : {"1", "2"}) {
    const std::string name = std::regex_replace(bulletin, std::regex("%i"), node);
    EXPECT_NE(guide.find(name + "`"), std::string::npos) << "the guide does not name " << name;
  }
}

// One call of `lastcall.dat` whose every text field a spreadsheet would read as a formula, a
// number or a date.
std::string CallOfFormulas() {
  std::string record(170, '\0');
  const auto put = [&](std::size_t offset, std::string_view text) {
    record[offset] = static_cast<char>(text.size());
    record.replace(offset + 1, text.size(), text);
  };
  put(1, "=1+2");
  put(32, "@SUM(1;2)");
  put(63, "-3+4");
  put(72, "+5");
  put(81, "01-02-03");
  const std::uint32_t seconds = 360000;  // 100 hours, "100:00:00", which reads as a time
  for (std::size_t i = 0; i < 4; ++i) record[166 + i] = static_cast<char>(seconds >> (8 * i));
  return record;
}

// longstays-calls(1)'s advice for the CSV in a spreadsheet, every column's type Text, leaves no
// field to a formula, a number or a date: LibreOffice imports the CSV of a caller named =1+2 with
// those options (UTF-8, comma, '"', the header line, each of the eight columns Text) and shows
// every field as the CSV holds it.
TEST(Documents, TheCsvImportAdviceKeepsEveryFieldText) {
  if (::access("/usr/bin/soffice", X_OK) != 0) {
    LONGSTAYS_SKIP_FOR_WANT_OF("LibreOffice is not installed (Debian: libreoffice-calc-nogui)");
  }
  const fs::path source = LONGSTAYS_SOURCE_DIR;
  const std::string page = ReadFile((source / "man/longstays-calls.1.in").string()).value_or("");
  EXPECT_NE(page.find("set the type of every\ncolumn to Text"), std::string::npos)
      << "the advice no longer sets every column to Text";
  const ScratchDir dir;
  WriteFile(dir / "lastcall.dat", CallOfFormulas());
  RunOptions listing;
  listing.command = {LONGSTAYS_CALLS_EXE};
  listing.args = {"--csv"};
  listing.cwd = dir.path;
  const RunResult csv = RunLongstays(listing);
  ASSERT_EQ(csv.status, 0) << csv.err;
  WriteFile(dir / "calls.csv", csv.out);
  // Column type 2 is Text; the export shows each cell as it is shown, in UTF-8.
  RunOptions import;
  import.command = {"/usr/bin/env",
                    "HOME=" + dir.path,
                    "/usr/bin/soffice",
                    "--headless",
                    "--infilter=CSV:44,34,76,1,1/2/2/2/3/2/4/2/5/2/6/2/7/2/8/2",
                    "--convert-to",
                    "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true",
                    "--outdir",
                    dir / "shown",
                    "calls.csv"};
  import.cwd = dir.path;
  const RunResult converted = RunLongstays(import);
  ASSERT_EQ(converted.status, 0) << converted.err;
  const std::optional<std::string> shown = ReadFile(dir / "shown/calls.csv");
  ASSERT_TRUE(shown.has_value()) << converted.out << converted.err;
  EXPECT_NE(csv.out.find(",=1+2,@SUM(1;2),-3+4,+5,01-02-03,360000,100:00:00\r\n"),
            std::string::npos)
      << csv.out;
  const auto lines = [](std::string text) {
    std::erase(text, '\r');
    return text;
  };
  EXPECT_EQ(lines(*shown), lines(csv.out)) << "LibreOffice read a field as something else";
}

// tools/install-deps.sh's list for the quick check (tests/run-all.sh --quick) holds nothing of
// another architecture, whose libraries would upgrade the machine's own to match, and no Wine;
// the whole run's list holds all of it.
TEST(Documents, TheQuickCheckInstallsNothingOfAnotherArchitecture) {
  const fs::path source = LONGSTAYS_SOURCE_DIR;
  const std::string script = ReadFile((source / "tools/install-deps.sh").string()).value_or("");
  std::smatch lists;
  ASSERT_TRUE(std::regex_search(script, lists, std::regex(R"(\nquick=\(([^)]*)\)\n)")))
      << "install-deps.sh has no quick list";
  std::istringstream words(lists[1].str());
  int packages = 0;
  for (std::string word; words >> word;) {
    if (word.starts_with("#")) {
      std::getline(words, word);
      continue;
    }
    ++packages;
    EXPECT_EQ(word.find(':'), std::string::npos) << word << " is another architecture's";
    EXPECT_FALSE(word.starts_with("wine")) << word << " is the Windows stages'";
    EXPECT_FALSE(word.starts_with("qemu") || word.starts_with("g++-"))
        << word << " is a cross build's";
  }
  EXPECT_GT(packages, 10);
  EXPECT_NE(script.find("tests=(\n  \"${quick[@]}\""), std::string::npos)
      << "the whole run's list no longer holds the quick one";
  EXPECT_NE(script.find("quick) wanted="), std::string::npos);
  const std::string run_all = ReadFile((source / "tests/run-all.sh").string()).value_or("");
  EXPECT_NE(run_all.find("bash tools/install-deps.sh quick"), std::string::npos)
      << "run-all.sh --quick does not install the quick list";
}

}  // namespace
}  // namespace longstays::test
