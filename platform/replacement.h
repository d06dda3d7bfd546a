// The bulletin's replacement: a new file written beside the old bulletin in the folder that the
// name was checked in, which takes the name whole at the commit or never. Callers see the old
// bulletin or the whole new one, and a run that ends early leaves the old one as it was.
//
// Its states, and the calls that take it from one to the next:
//
//   none
//     | ResolveName (platform/name.h)               ^
//     v                                             | ReleaseFolder
//   held folder ------------------------------------+
//     |   IdentityInFolder: ask about the name, change nothing
//     | BeginReplacement
//     v
//   open new file ----a failure at any step, and the run ends----> abandoned
//     |   WriteAll: the bulletin's blocks
//     | CommitReplacement
//     v
//   committed (none again)
//
// What each state holds, and who cleans up what it leaves:
//
// - none: `folder` holds no handle and `temporary` is empty; nothing to clean up.
// - held folder: `folder` is a handle on the target's folder (and on POSIX `name` the target's
//   name in it), so that what is checked and what is committed mean the folder found now, however
//   a link on the way is re-pointed. Nothing is made in it yet: ReleaseFolder, or the process's
//   end, lets it go. On Windows a device's name holds no folder and is written where it stands.
// - open new file: `file` is open for writing, and the folder still held. The new file is
//   - POSIX, unnamed (O_TMPFILE, where the file system allows it and /proc is mounted to name it
//     by at the commit): `temporary` stays empty, and the file goes with the process however it
//     ends, a kill included;
//   - POSIX, else under a hidden name `.longstays-<pid>-<moment>` in `temporary`, named to the
//     early exit (RemoveAtEarlyExit, the held folder's handle with it), which removes it;
//   - Windows, under a hidden name in `temporary` (its path), made with the hidden attribute and
//     marked delete-on-close (`deleted_on_close`, the handle named to RemoveAtEarlyExit), so that
//     the system removes it however the process ends, a kill included; a file system that cannot
//     mark it has the name removed by the early exit (RemoveAtEarlyExit) instead.
// - committed: the new file is flushed to the disk and has the target's name, given in one step
//   (POSIX: a rename from a hidden name, which an unnamed file is linked to at the commit, over
//   the old bulletin or none; Windows: a rename in the held folder, tried again while another node
//   has the old bulletin open). `file` is closed, the folder let go, the early exit names nothing,
//   and the Windows file has the old bulletin's attributes (hidden no longer, unless the old one
//   was).
// - abandoned: a failure leaves the target as it was, and what was held to the caller, on both
//   systems alike: the caller ends the run, whose early exit removes the hidden name left, and
//   the process's end closes the file and the folder; or it calls AbandonReplacement, which does
//   the same at once (the bulletin, longstays-calls' workbook).
//
// The kill window, where a kill (which no early exit sees) leaves a hidden `.longstays-*` file
// behind: on POSIX from the create of a hidden name to the rename (with an unnamed file only at
// the commit, from its link under a hidden name to the rename); on Windows from the commit's
// clearing of delete-on-close to the rename (up to two seconds while another node has the old
// bulletin open), or from the create when the file system cannot mark the file. A later run on
// POSIX that makes a hidden name in the folder removes those of its runner's that a process now
// gone left and nothing has written to for a minute.
#pragma once

#include <string>

#include "platform/file.h"

namespace longstays {

/// A new bulletin being written beside the one it replaces, seen by nobody until it is committed.
struct Replacement {
  std::string target;             // the regular file or absent name that the new file will take
  std::string temporary;          // the hidden name it has meanwhile; empty while it has none
  bool deleted_on_close = false;  // Windows: marked to go when closed, until the commit
  File folder;                    // the target's folder, held from the checks to the commit
  std::string name;               // POSIX: the name the new file takes in `folder`
};

/// Lets go of the folder that `replacement` holds, if any.
void ReleaseFolder(Replacement& replacement);

/// The identity of the file that the host's lookup ignoring case finds under the target's name in
/// the held folder (FindNameIgnoringCase): the name itself when it is there.
FileIdentity IdentityInFolder(const Replacement& replacement);

/// Opens a new, empty file for writing in the folder that ResolveName holds for `target` (the
/// name it resolved, `replacement.target`), unnamed where the file system allows it, else under a
/// hidden name that an early exit removes. It gets the owner, group and permission bits of
/// `target` when that exists, as far as the run may set them and the file system keeps them,
/// and never more access than it had. Fails with the code creating `target` would give, leaving
/// what is held to AbandonReplacement.
int BeginReplacement(const std::string& target, File& file, Replacement& replacement);

/// Flushes the new file to the disk, closes it and gives it the target's name in one step, so
/// the name holds either the old file or the whole new one; the held folder is let go. On failure
/// the target is untouched and a hidden name left is removed by the early exit.
int CommitReplacement(File& file, Replacement& replacement);

/// After a failed BeginReplacement, write or CommitReplacement: closes the new file if it is
/// open, removes the hidden name it may have, clears the early exit's name and lets go of the
/// folder, so that a caller that goes on leaves nothing behind.
void AbandonReplacement(File& file, Replacement& replacement);

}  // namespace longstays
