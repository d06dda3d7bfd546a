// What the bulletin's name leads to, decided in one place before anything is opened for writing:
// the name is followed once, a part at a time, with the rules the system would apply to links
// in shared folders, and classed as one of the run's own descriptors, a stream written where it
// stands, or a file replaced whole. What is opened afterwards is checked to be what was classed.
#pragma once

#include <string>

#include "platform/file.h"
#include "platform/replacement.h"

namespace longstays {

/// What a bulletin's name is.
enum class NameKind {
  kOwnDescriptor,  // one of the run's own open descriptors (/dev/stdout, /proc/self/fd/N)
  kStream,         // a FIFO, character device, socket or terminal: written where it stands
  kFile,           // a regular file or no file yet: replaced whole
};

struct ResolvedName {
  NameKind kind = NameKind::kFile;
  /// kOwnDescriptor: a copy of the run's descriptor, which the bulletin writes through.
  File own;
  /// kStream and kFile: the folder the name ends in, held, and the name in it.
  Replacement replacement;
  bool exists = false;  // kFile: a regular file has the name now
  FilePlace place;
};

/// Follows `path` a part at a time and classes what it leads to, holding the folder it ends in.
/// A link that stands in a folder anyone may write to and that has the sticky bit is followed only
/// when the runner or that folder's owner owns it, and an existing file there owned by neither is
/// not taken: both, a folder and a block device are refused with the access-denied code. Fails
/// with the code creating `path` would give otherwise.
int ResolveName(const std::string& path, ResolvedName& resolved);

/// Lets go of what ResolveName holds: the held folder, and the copy of the run's descriptor when
/// it was not taken.
void ReleaseName(ResolvedName& resolved);

/// Opens the stream that ResolveName found, where it stands and without following anything, and
/// waits for a FIFO's reader until a break. `changed`: what the name holds is no longer a stream
/// (the open found a regular file, nothing, or a link): nothing was written, and the name is
/// to be resolved again.
int OpenStream(const ResolvedName& resolved, File& file, bool& changed);

/// Checks that the regular file ResolveName found may be written, changing nothing. `changed` as
/// for OpenStream.
int CheckFileWritable(const ResolvedName& resolved, bool& changed);

/// The place of the open `file` (a host file); its folder is empty when it cannot be told.
FilePlace PlaceOfOpenFile(File file);

/// True when two folders of FilePlace are one: the same path, or, where the file system finds
/// names ignoring case, the same once each part is spelt as its folder lists it (looked up only
/// then). On Windows, whose names ignore case, the same ignoring case. An empty folder is no
/// folder.
bool SameFolder(const std::string& a, const std::string& b);

}  // namespace longstays
