// The bulletin file as it is written: text goes out in blocks of 128 bytes, when a block is full
// and when the file is closed. After a fatal error the file holds only the blocks written out.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/file.h"

namespace longstays {

inline constexpr std::size_t kBulletinBlockSize = 128;

struct BulletinFile {
  File file;
  std::array<char, kBulletinBlockSize> block{};
  std::size_t used = 0;
};

/// Creates the bulletin empty under exactly `path`. Ends the run on failure, and with the
/// access-denied code when `path` is the file `source` (the calls the bulletin is made from),
/// which creating it would wipe out.
BulletinFile CreateBulletin(const std::string& path, File source);

/// Adds `text`, writing out each block that fills. Ends the run on a failed write (101 when the
/// disk is full).
void BulletinPut(BulletinFile& bulletin, std::string_view text);

/// Writes out what is left and closes the file. Ends the run on failure.
void CloseBulletin(BulletinFile& bulletin);

}  // namespace longstays
