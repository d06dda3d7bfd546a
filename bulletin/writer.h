// Writing the whole bulletin: header, one row per shown call, footer.
#pragma once

#include <cstdint>

#include "bulletin/bulletin_file.h"
#include "platform/file.h"
#include "platform/status.h"
#include "ranking/rank_list.h"

namespace longstays {

/// Writes the bulletin, taking up to `num_on_top` calls off the front of `list` and reading each
/// one's record again from `last_callers`, and gives the number of rows written in `row_count`.
/// Fails as a re-read or a put fails, the blocks before it written. The file is left open.
[[nodiscard]] Failure WriteBulletin(BulletinFile& bulletin, File last_callers, RankList& list,
                                    std::int32_t num_on_top, std::int32_t& row_count);

}  // namespace longstays
