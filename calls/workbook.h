// The listing as a spreadsheet workbook (--xlsx): one sheet, a frozen header row of the fields'
// keys, then a row a call. Every text is a text cell (code page 437 as UTF-8), never a formula,
// whatever it starts with; the record number and the seconds are numbers, and the time online a
// duration of days shown as [h]:mm:ss. The file is replaced whole once every row is in, or left
// as it was. The build writes it through libxlsxwriter when it finds the library
// (workbook_xlsxwriter.cpp) and otherwise refuses it (workbook_none.cpp).
#pragma once

#include <cstdint>
#include <string>

#include "host/host_files.h"
#include "host/last_callers.h"
#include "platform/file.h"
#include "platform/replacement.h"

namespace longstays::calls {

/// The library's side of a workbook being written.
struct WorkbookWriting;

/// A workbook being written: its rows go to a scratch file, copied at the end into the new file
/// of the target's replacement, begun with the workbook, which then takes the target's place.
struct Workbook {
  std::string target;                  // the file the workbook replaces or makes
  File file;                           // the replacement's new file, open from the beginning
  Replacement replacement;             // the target's folder held, and its name in it
  std::string scratch;                 // where the library writes it meanwhile
  WorkbookWriting* writing = nullptr;  // null once ended or dropped
  std::uint32_t rows = 0;              // the rows written, the header's included
  int code = 0;                        // a failure's platform error code, when it has one
  std::string error;                   // a failure's reason when `code` is 0; empty while none
};

/// The most calls one sheet holds: its rows less the header's.
inline constexpr std::uint32_t kMaxWorkbookCalls = 1'048'575;

/// Whether this build writes workbooks.
bool CanWriteWorkbooks();

/// Begins the workbook that will replace `target`, its name followed and judged once, as the
/// bulletin's is: a folder, a device or FIFO (a terminal among them), one of the host's files and
/// the file being listed (`host`'s input) are refused. The folder the name ends in is held, so
/// that the workbook takes the name found now whatever a link on the way says by the end. False
/// with the failure kept in `workbook`.
bool BeginWorkbook(const std::string& target, const HostFiles& host, Workbook& workbook);

/// Adds the row of record `record_number`, `call`. False with the failure kept once the sheet is
/// full or the library fails; later rows are then ignored.
bool AddWorkbookRow(Workbook& workbook, std::int64_t record_number, const CallerRecordView& call);

/// Finishes the workbook and gives it the name in the held folder in one step. False with the
/// failure kept, the target then untouched. The scratch file is gone either way.
bool EndWorkbook(Workbook& workbook);

/// Abandons a workbook not ended: the scratch file and the new file are removed and the target
/// left as it was.
void DropWorkbook(Workbook& workbook);

}  // namespace longstays::calls
