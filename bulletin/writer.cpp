// The whole bulletin: its header, a row for each call taken off the ranking, its footer.

#include "bulletin/writer.h"

#include "bulletin/layout.h"
#include "host/last_callers.h"

namespace longstays {

std::int32_t WriteBulletin(BulletinFile& bulletin, File last_callers, RankList& list,
                           std::int32_t num_on_top) {
  BulletinPut(bulletin, BulletinHeader());
  std::int32_t row_count = 0;
  while (row_count < num_on_top && !ListEmpty(list)) {
    RankItem item{};
    ListPop(list, item);
    const CallerRecord call = ReadRecordAt(last_callers, item);
    BulletinPut(bulletin, BulletinRow(static_cast<std::uint32_t>(row_count) + 1, call));
    ++row_count;
  }
  BulletinPut(bulletin, BulletinFooter());
  return row_count;
}

}  // namespace longstays
