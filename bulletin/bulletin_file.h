// The bulletin file as it is written: text goes out in blocks of 128 bytes, when a block is full
// and when the file is closed. A bulletin that is a regular file (or a new name) is written as a
// new file beside it that takes the name only once it is whole, so callers never see a part of
// one and a run that ends early leaves the old bulletin as it was. A device or FIFO is written
// where it stands.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "host/host_files.h"
#include "platform/file.h"
#include "platform/name.h"
#include "platform/replacement.h"
#include "platform/status.h"

namespace longstays {

inline constexpr std::size_t kBulletinBlockSize = 128;

struct BulletinFile {
  File file;
  bool replaces = false;  // false: written where it stands
  Replacement replacement;
  std::array<char, kBulletinBlockSize> block{};
  std::size_t used = 0;
};

/// Starts the bulletin under `path`, leaving what the name holds untouched until
/// CloseBulletin: through the run's own descriptor where the name leads to one, where it stands
/// for a FIFO or device, else as a new file that replaces the name whole. Fails with the
/// access-denied code when `path` leads to one of the host's files, to a file the run may not
/// write or to a link or file that another user planted in a shared folder (the rule of
/// host/host_files.h says which names are the host's).
[[nodiscard]] Failure CreateBulletin(const std::string& path, const HostFiles& host,
                                     BulletinFile& bulletin);

/// Adds `text`, writing out each block that fills; fails on a failed write (101 when the disk is
/// full), the blocks before it written.
[[nodiscard]] Failure BulletinPut(BulletinFile& bulletin, std::string_view text);

/// Writes out what is left, closes the file and puts the new bulletin in place. On a failure,
/// and with kCodeBreak when a keyboard break is already in, the old bulletin is kept.
[[nodiscard]] Failure CloseBulletin(BulletinFile& bulletin);

}  // namespace longstays
