// The listing built without libxlsxwriter: a workbook is refused with a message.

#include "calls/workbook.h"

namespace longstays::calls {

bool CanWriteWorkbooks() { return false; }

bool BeginWorkbook(const std::string& target, const HostFiles&, Workbook& workbook) {
  workbook = Workbook{};
  workbook.target = target;
  workbook.error = "this longstays-calls was built without libxlsxwriter and writes no workbooks";
  return false;
}

bool AddWorkbookRow(Workbook&, std::int64_t, const CallerRecordView&) { return false; }

bool EndWorkbook(Workbook&) { return false; }

void DropWorkbook(Workbook&) {}

}  // namespace longstays::calls
