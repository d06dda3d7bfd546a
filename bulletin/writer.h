// Writing the whole bulletin: header, one row per shown call, footer.
#pragma once

#include <cstdint>

#include "bulletin/bulletin_file.h"
#include "platform/file.h"
#include "ranking/rank_list.h"

namespace longstays {

/// Writes the bulletin, taking up to `num_on_top` calls off the front of `list` and reading each
/// one's record again from `last_callers`. Returns the number of rows written. Ends the run on a
/// failed read or write. The file is left open.
std::int32_t WriteBulletin(BulletinFile& bulletin, File last_callers, RankList& list,
                           std::int32_t num_on_top);

}  // namespace longstays
