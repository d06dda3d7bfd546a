// Listing lastcall.dat: read through the run's own reader (a regular file only, never a wait,
// never a write), the calls that it holds when the listing begins. In the file's order the lines go
// out block by block, so that the memory is one block whatever the file's size; in the bulletin's
// order every call's rank key is kept (8 bytes a call) and the records read again in windows that
// take as much again, each window's records in the file's order.
#pragma once

#include <cstdio>
#include <string>

#include "calls/command_line.h"
#include "host/host_files.h"

namespace longstays::calls {

/// Lists the calls of the file `path` to `out` in the form and order of `command`, flushing
/// `out` at the end. Returns the exit status: 0 listed, 1 when the file could not be read, ends
/// in a partial record (listed after every whole record), was cut short or rewritten in place
/// under the listing or `out` could not be written; a message naming the file and the reason then
/// goes to `err`, once what was listed is whole (a JSON array closed). A workbook is never one of
/// `host`'s files, nor its input (the listed file).
int ListCalls(const std::string& path, const CallsCommand& command, const HostFiles& host,
              std::FILE* out, std::FILE* err);

/// Whether a write to standard output that failed with `error` (errno) found its reader gone: a
/// closed pipe, which ends a listing quietly.
bool ReaderGone(int error);

/// Why a file operation on `path` failed, from the platform's error code, as the messages say it.
std::string FailureReason(int code, const std::string& path);

}  // namespace longstays::calls
