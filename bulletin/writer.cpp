// The whole bulletin: its header, a row for each call taken off the ranking, its footer.

#include "bulletin/writer.h"

#include "bulletin/layout.h"
#include "host/last_callers.h"
#include "platform/keyboard_break.h"

namespace longstays {

Failure WriteBulletin(BulletinFile& bulletin, File last_callers, RankList& list,
                      std::int32_t num_on_top, std::int32_t& row_count) {
  row_count = 0;
  if (const Failure failure = BulletinPut(bulletin, BulletinHeader())) return failure;
  RankItem item{};
  while (row_count < num_on_top && ListPop(list, item)) {
    EndRunOnBreak();
    CallerRecord call;
    if (const Failure failure = ReadRecordAt(last_callers, item, call)) return failure;
    if (const Failure failure =
            BulletinPut(bulletin, BulletinRow(static_cast<std::uint32_t>(row_count) + 1, call))) {
      return failure;
    }
    ++row_count;
  }
  return BulletinPut(bulletin, BulletinFooter());
}

}  // namespace longstays
