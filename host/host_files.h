// The host's files as a run finds them, and the one rule for every output of the three programs:
// no output is one of them, nor the program's own input, by any name, descriptor or spelling that
// the host or the file system would take for it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/file.h"
#include "platform/file_facts.h"
#include "platform/name.h"
#include "platform/process.h"

namespace longstays {

/// Why an output is refused.
enum class Refusal {
  kNone,
  kHostFile,  // lastcall.dat, the node's Config.<Node> or any Config.* beside it
  kInput,     // the program's own input: the listed file, the viewed bulletin
  kAlias,     // a name that its file system may take for another file's (an 8.3 name, a stream)
  kDeleted,   // the name a link to a deleted file shows, which would make a file of that name
};

/// What one file that no output may be holds, and why it is kept from outputs.
struct GuardedFacts {
  FileFacts facts;
  Refusal as = Refusal::kHostFile;
};

/// The host's files as the run found them, which no output may be. Every Config.* in the node
/// configuration's folder is the host's too: another node's.
struct HostFiles {
  FilePlace last_callers;
  FilePlace node_config;  // its folder is the configurations' one even where the file is missing
  FilePlace input;        // the program's own input, where it has one apart from lastcall.dat
  std::vector<GuardedFacts> held;  // what each of them holds
  std::string configs_folder;      // where every Config.* is, each of them a host file
  /// For the run that reads them: lastcall.dat and the node's configuration as they were opened
  /// to be judged, so that what is read is the file judged; not open where the open failed.
  File last_callers_file;
  File node_config_file;
};

/// Where an output stands, as the rule looks at it.
struct OutputPlace {
  FilePlace place;
  /// The file the host's lookup ignoring case finds under the output's name, when not the name
  /// itself.
  FileIdentity found;
  FileFacts facts;         // what the name holds now
  bool untrusted = false;  // on a file system whose identities cannot be trusted (FUSE, network)
};

/// Finds the host's files as a run does, before anything is shown or written: lastcall.dat in
/// the current folder, the node's Config.<Node> in `system_dir` (`node` empty: that folder alone)
/// and every Config.* beside it, each name found ignoring case. Only opens them for reading; a
/// file that is missing is known by its name and folder alone. With `keep_open` the two files
/// stay open for the caller to read (and close); else they are closed again.
HostFiles FindHostFiles(const std::string& system_dir, const std::string& node, bool keep_open);

/// Adds the program's own input, `path` (found ignoring case as it is read), to what no output
/// may be.
void GuardInputPath(const std::string& path, HostFiles& host);

/// Adds the program's own input that is open as `file` (standard input), when it is a regular
/// file.
void GuardInputFile(File file, HostFiles& host);

/// Why an output at `output` may not be written, or kNone. An output is a host file when it is
/// the same file, or the same name ignoring case in the same folder (as the host, and a file
/// system that ignores case, find names), or any existing Config.* beside the node's
/// configuration. On a file system whose identities cannot be trusted it is one too when any part
/// of its path has a form that the file system may take for another file's name (an 8.3 name
/// with a "~", a stream after a ":"), or when it holds a file of the same size and modification
/// time, to the nanosecond, as a host file: refusing is the safe side.
Refusal RefusalOf(const OutputPlace& output, const HostFiles& host);

/// RefusalOf the name that ResolveName found.
Refusal RefusalOf(const ResolvedName& resolved, const HostFiles& host);

/// RefusalOf a standard file.
Refusal RefusalOf(StandardFile which, const HostFiles& host);

/// Resolves `path`, a file that an output replaces whole (a workbook, a history), and judges it by
/// the rule, once: `replacement` then holds the folder the name ends in and the name there, for
/// BeginReplacement, whatever a link on the way says later. Fails with the resolution's code, or
/// with the access-denied code and `refused` saying why (`input` naming the program's input, as
/// for RefusalText) when the name is one of `host`'s files, the input or no regular file's.
int ResolveReplacedFile(const std::string& path, const HostFiles& host, std::string_view input,
                        Replacement& replacement, std::string& refused);

/// For a program that writes its text to standard output and its messages to standard error,
/// before it writes anything: false when either is refused by RefusalOf. A refused standard error
/// is pointed at the null device, so that nothing reaches it, and `message` stays empty (there is
/// no console to say it on); else a refused standard output gives `message`, "cannot write
/// standard output: " and why, `input` naming the program's input as for RefusalText.
bool StandardFilesAllowed(const HostFiles& host, std::string_view input, std::string& message);

/// The refusal said in words after "cannot write NAME: ", `input` naming the program's input
/// ("the file being listed").
std::string RefusalText(Refusal refusal, std::string_view input);

/// True when a part of `path` (between "/" or "\") holds a ":" or has the 8.3 form with a "~"
/// that file systems give long names (`CQYT94~O`, `PROGRA~1.TXT`).
bool HasAliasPart(std::string_view path);

}  // namespace longstays
