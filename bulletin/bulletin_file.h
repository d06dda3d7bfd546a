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

namespace longstays {

inline constexpr std::size_t kBulletinBlockSize = 128;

/// The host's files as the run found them, which no bulletin may replace.
struct HostFiles {
  FileIdentity last_callers;
  FileIdentity node_config;
};

struct BulletinFile {
  File file;
  bool replaces = false;  // false: written where it stands
  Replacement replacement;
  std::array<char, kBulletinBlockSize> block{};
  std::size_t used = 0;
};

/// True when the bulletin name `path`, or the name a chain of links from it ends at (`target`),
/// leads to one of the host's files, directly, by a link, or as the host's lookup that ignores
/// case would find it.
bool NamesHostFile(const std::string& path, const std::string& target, const HostFiles& host);

/// Starts the bulletin under `path`, leaving what the name holds untouched until
/// CloseBulletin. Ends the run on failure, and with the access-denied code when `path` leads to
/// one of the host's files or to a file the run may not write.
BulletinFile CreateBulletin(const std::string& path, const HostFiles& host);

/// Adds `text`, writing out each block that fills. Ends the run on a failed write (101 when the
/// disk is full).
void BulletinPut(BulletinFile& bulletin, std::string_view text);

/// Writes out what is left, closes the file and puts the new bulletin in place. Ends the run on
/// failure, the old bulletin kept.
void CloseBulletin(BulletinFile& bulletin);

}  // namespace longstays
