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

#include "platform/file.h"
#include "platform/name.h"
#include "platform/replacement.h"
#include "platform/status.h"

namespace longstays {

inline constexpr std::size_t kBulletinBlockSize = 128;

/// The host's files as the run found them, which no bulletin may replace. Every Config.* in the
/// node configuration's folder is the host's too: another node's.
struct HostFiles {
  FilePlace last_callers;
  FilePlace node_config;
};

struct BulletinFile {
  File file;
  bool replaces = false;  // false: written where it stands
  Replacement replacement;
  std::array<char, kBulletinBlockSize> block{};
  std::size_t used = 0;
};

/// True when a bulletin at `place` would be one of the host's files: the same file, or the same
/// name ignoring case in the same folder (as the host, and a file system that ignores case, find
/// names), or any existing Config.* beside the node's configuration. `found` is the file the
/// host's lookup ignoring case finds under the bulletin's name, when it is not the name itself.
bool NamesHostFile(const FilePlace& place, const FileIdentity& found, const HostFiles& host);

/// Starts the bulletin under `path`, leaving what the name holds untouched until
/// CloseBulletin: through the run's own descriptor where the name leads to one, where it stands
/// for a FIFO or device, else as a new file that replaces the name whole. Fails with the
/// access-denied code when `path` leads to one of the host's files, to a file the run may not
/// write or to a link or file that another user planted in a shared folder.
[[nodiscard]] Failure CreateBulletin(const std::string& path, const HostFiles& host,
                                     BulletinFile& bulletin);

/// Adds `text`, writing out each block that fills; fails on a failed write (101 when the disk is
/// full), the blocks before it written.
[[nodiscard]] Failure BulletinPut(BulletinFile& bulletin, std::string_view text);

/// Writes out what is left, closes the file and puts the new bulletin in place. On a failure,
/// and with kCodeBreak when a keyboard break is already in, the old bulletin is kept.
[[nodiscard]] Failure CloseBulletin(BulletinFile& bulletin);

}  // namespace longstays
