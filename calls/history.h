// The history of calls (--add-to): a lastcall.dat of its own that outlives the host's, which keeps
// only its last calls or starts anew. Each run adds, byte for byte and in the host file's order,
// every call of the host's file that the history does not hold yet, so that a run every night and
// after every restart never adds a call twice.
//
// A call is its record's 170 bytes; the history holds it when a record of the same 170 bytes is
// in the history as the run found it. The host's file only appends and drops its oldest, so most
// of its calls are the history's last ones, but no order is assumed: each record of the host's
// file is looked up among the history's by a fingerprint of its bytes, and the bytes compared
// where two fingerprints are equal. The cost is a read of each file, a write of the history and a
// second read of the host's file (to add its new calls and find it unchanged); the memory about
// 30 bytes a call of the host's file, none a call of the history.
//
// The history is replaced whole, as the workbook is: a new file beside it takes its name once
// every call is in, or it is left as it was. Runs that add to one history take turns: each holds
// a lock on the file HISTORY.lock beside it (made when missing, and left there) from before it
// reads the history to after its new one has the name, so that none loses another's calls.
#pragma once

#include <cstdio>
#include <string>

#include "host/host_files.h"

namespace longstays::calls {

/// Adds the calls of the host's file `path` that the history `history` does not hold yet to its
/// end. Returns the exit status: 0 added (or nothing to add), 1 when either file could not be read
/// or is damaged (ends in a partial record), the host's file changed while it was read, or the
/// history could not be written or is one of `host`'s files or the host's file being read, by
/// the rule of every output; the history is then as it was, and a message naming the file and the
/// reason goes to `err`.
int AddToHistory(const std::string& path, const std::string& history, const HostFiles& host,
                 std::FILE* err);

}  // namespace longstays::calls
