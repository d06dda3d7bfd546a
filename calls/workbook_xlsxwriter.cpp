// The listing's workbook written by libxlsxwriter, row by row, then put in the target's place.

#include <xlsxwriter.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string_view>
#include <system_error>
#include <utility>

#include "calls/listing.h"
#include "calls/workbook.h"
#include "platform/file_rules.h"
#include "platform/name.h"
#include "platform/replacement.h"
#include "platform/status.h"
#include "text/cp437.h"

namespace longstays::calls {

struct WorkbookWriting {
  lxw_workbook* book = nullptr;
  lxw_worksheet* sheet = nullptr;
  lxw_format* duration = nullptr;
};

namespace {

constexpr double kSecondsPerDay = 86400.0;
constexpr lxw_col_t kColumns = static_cast<lxw_col_t>(kFieldKeys.size());

// The columns' widths in characters: the texts as wide as their fields, the keys' own widths.
constexpr std::array<double, kFieldKeys.size()> kWidths = {14, 32, 32, 10, 10, 10, 15, 12};

bool Failed(Workbook& workbook, lxw_error error) {
  if (error == LXW_NO_ERROR) return false;
  if (workbook.error.empty() && workbook.code == 0) {
    workbook.error = std::string("libxlsxwriter: ") + lxw_strerror(error);
  }
  return true;
}

// A file of its own for the library, made anew (never one that is there, nor a link), in the
// system's folder for such files so that the target's folder sees nothing until the end.
bool MakeScratch(Workbook& workbook) {
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::temp_directory_path(error);
  if (error) {
    workbook.error = "no folder for scratch files: " + error.message();
    return false;
  }
  std::random_device random;
  for (unsigned attempt = 0; attempt < kHiddenNameRetries; ++attempt) {
    const std::string name =
        (folder / (HiddenName(random(), random(), attempt) + ".xlsx")).string();
    if (std::FILE* file = std::fopen(name.c_str(), "wbx"); file != nullptr) {
      workbook.scratch = name;
      if (std::fclose(file) == 0) return true;
      workbook.code = ErrorCodeFromSystem(errno);
      return false;
    }
    if (errno != EEXIST) {
      workbook.code = ErrorCodeFromSystem(errno);
      return false;
    }
  }
  workbook.error = "no free name for a scratch file in " + folder.string();
  return false;
}

// The target's name followed as the bulletin's is (links read a part at a time, the rules for
// shared folders) and judged by the same rule, once: a link keeps leading to the workbook it
// names, and the name found now is the one the workbook takes, whatever the link says later.
bool BeginTarget(const HostFiles& host, Workbook& workbook) {
  const int code = ResolveReplacedFile(workbook.target, host, "the file being listed",
                                       workbook.replacement, workbook.error);
  // A refusal is told by its words rather than by a code.
  if (workbook.error.empty()) workbook.code = code;
  if (workbook.code != 0 || !workbook.error.empty()) return false;
  workbook.code =
      BeginReplacement(workbook.replacement.target, workbook.file, workbook.replacement);
  if (workbook.code == 0) return true;
  AbandonReplacement(workbook.file, workbook.replacement);
  return false;
}

// The scratch file's bytes copied into the new file, which then takes the held name.
int Replace(Workbook& workbook) {
  File scratch;
  int code = OpenRead(workbook.scratch, scratch);
  std::array<char, std::size_t{64} * 1024> buffer;
  for (std::size_t got = buffer.size(); code == 0 && got == buffer.size();) {
    code = ReadUpTo(scratch, buffer.data(), buffer.size(), got);
    if (code == 0) code = WriteAll(workbook.file, buffer.data(), got);
  }
  if (scratch.handle >= 0) {
    if (const int closed = CloseFile(scratch); code == 0) code = closed;
  }
  if (code == 0) code = CommitReplacement(workbook.file, workbook.replacement);
  if (code != 0) AbandonReplacement(workbook.file, workbook.replacement);
  return code;
}

}  // namespace

bool CanWriteWorkbooks() { return true; }

bool BeginWorkbook(const std::string& target, const HostFiles& host, Workbook& workbook) {
  workbook = Workbook{};
  workbook.target = target;
  if (!BeginTarget(host, workbook) || !MakeScratch(workbook)) return false;

  // Constant memory: each row goes to the library's own scratch file as it is written, so the
  // memory stays one row whatever the number of calls, and texts are the cells' own strings.
  lxw_workbook_options options = {};
  options.constant_memory = LXW_TRUE;
  auto* writing = new WorkbookWriting;
  workbook.writing = writing;
  writing->book = workbook_new_opt(workbook.scratch.c_str(), &options);
  if (writing->book == nullptr) {
    workbook.error = "libxlsxwriter cannot begin the workbook";
    return false;
  }
  writing->sheet = workbook_add_worksheet(writing->book, "Calls");
  lxw_format* header = workbook_add_format(writing->book);
  writing->duration = workbook_add_format(writing->book);
  if (writing->sheet == nullptr || header == nullptr || writing->duration == nullptr) {
    workbook.error = "libxlsxwriter cannot begin the sheet";
    return false;
  }
  format_set_bold(header);
  format_set_num_format(writing->duration, "[h]:mm:ss");
  for (lxw_col_t column = 0; column < kColumns; ++column) {
    if (Failed(workbook,
               worksheet_set_column(writing->sheet, column, column, kWidths[column], nullptr))) {
      return false;
    }
  }
  worksheet_freeze_panes(writing->sheet, 1, 0);
  for (lxw_col_t column = 0; column < kColumns; ++column) {
    const std::string key(kFieldKeys[column]);
    if (Failed(workbook, worksheet_write_string(writing->sheet, 0, column, key.c_str(), header))) {
      return false;
    }
  }
  workbook.rows = 1;
  return true;
}

bool AddWorkbookRow(Workbook& workbook, std::int64_t record_number, const CallerRecordView& call) {
  if (workbook.writing == nullptr || !workbook.error.empty() || workbook.code != 0) return false;
  if (workbook.rows > kMaxWorkbookCalls) {
    workbook.error = "more calls than one sheet holds (" + std::to_string(kMaxWorkbookCalls) + ")";
    return false;
  }
  lxw_worksheet* sheet = workbook.writing->sheet;
  const lxw_row_t row = workbook.rows;
  // Each text is written as a string, never through a write that would read a formula in it.
  const std::array<std::string_view, 5> texts = {call.name, call.location, call.date,
                                                 call.logon_time, call.logoff_time};
  if (Failed(workbook,
             worksheet_write_number(sheet, row, 0, static_cast<double>(record_number), nullptr))) {
    return false;
  }
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const std::string text = TranslateCp437Glyphs(texts[i]);
    const auto column = static_cast<lxw_col_t>(1 + i);
    if (Failed(workbook, worksheet_write_string(sheet, row, column, text.c_str(), nullptr))) {
      return false;
    }
  }
  const double seconds = call.seconds_online;
  if (Failed(workbook, worksheet_write_number(sheet, row, 6, seconds, nullptr)) ||
      Failed(workbook, worksheet_write_number(sheet, row, 7, seconds / kSecondsPerDay,
                                              workbook.writing->duration))) {
    return false;
  }
  ++workbook.rows;
  return true;
}

bool EndWorkbook(Workbook& workbook) {
  if (workbook.writing == nullptr) return false;
  WorkbookWriting* writing = workbook.writing;
  bool ended = workbook.error.empty() && workbook.code == 0;
  // The header's filter buttons over every row, so that a column sorts and filters at once.
  if (ended) {
    ended = !Failed(workbook,
                    worksheet_autofilter(writing->sheet, 0, 0, workbook.rows - 1, kColumns - 1));
  }
  // Closing writes the file and frees the workbook, whatever it answers.
  const lxw_error closed = workbook_close(writing->book);
  writing->book = nullptr;
  if (ended) ended = !Failed(workbook, closed);
  if (ended) {
    workbook.code = Replace(workbook);
    ended = workbook.code == 0;
  }
  DropWorkbook(workbook);
  return ended;
}

void DropWorkbook(Workbook& workbook) {
  if (workbook.writing != nullptr) {
    if (workbook.writing->book != nullptr) {
      // The library frees a workbook only by writing it; the scratch file is removed below.
      workbook_close(workbook.writing->book);
    }
    delete workbook.writing;
    workbook.writing = nullptr;
  }
  if (!workbook.scratch.empty()) {
    std::remove(workbook.scratch.c_str());
    workbook.scratch.clear();
  }
  if (workbook.file.handle >= 0 || workbook.replacement.folder.handle >= 0) {
    AbandonReplacement(workbook.file, workbook.replacement);
  }
}

}  // namespace longstays::calls
