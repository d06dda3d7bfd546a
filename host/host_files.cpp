// The host's files found before a run writes anything, and the rule that keeps every output off
// them and off the program's own input.

#include "host/host_files.h"

#include "host/last_callers.h"
#include "host/node_config.h"
#include "platform/file_rules.h"
#include "text/ascii_case.h"

namespace longstays {

namespace {

constexpr std::string_view kConfigPrefix = "config.";

bool IsConfigName(std::string_view name) {
  return EqualIgnoringAsciiCase(name.substr(0, kConfigPrefix.size()), kConfigPrefix);
}

// The place of the host file `path`, found ignoring case, and what it holds; a file that cannot
// be opened is known by the folder and name that the name's resolution gives it. With `kept`,
// the file stays open there for the run to read; else it was only asked about.
FilePlace PlaceOfHostPath(const std::string& path, HostFiles& host, Refusal as, File* kept) {
  FilePlace place;
  File file;
  if (OpenReadIgnoringCase(path, file) == 0) {
    place = PlaceOfOpenFile(file);
    host.held.push_back({FactsOfOpenFile(file), as});
    if (kept != nullptr) {
      *kept = file;
    } else {
      CloseFile(file);
    }
    if (!place.folder.empty()) return place;
  }
  ResolvedName resolved;
  if (ResolveName(path, resolved) == 0) {
    place.folder = resolved.place.folder;
    place.name = resolved.place.name;
  }
  ReleaseName(resolved);
  return place;
}

bool IsFile(const FilePlace& place, const FileIdentity& found, const FilePlace& file) {
  // The names first: folders are compared only for a name that would be the file's.
  return SameFile(place.identity, file.identity) || SameFile(found, file.identity) ||
         (!file.name.empty() && EqualIgnoringAsciiCase(place.name, file.name) &&
          SameFolder(place.folder, file.folder));
}

// The same file by what it holds, at the coarser of the two clocks: a file system that keeps
// whole seconds or steps of 100 nanoseconds (a Samba share) shows the host's file's time cut.
bool SameFacts(const FileFacts& output, const FileFacts& host) {
  if (!output.known || !host.known || output.size != host.size) return false;
  std::int64_t step = 1;
  while (step < 1'000'000'000 && output.modified_ns % (step * 10) == 0) step *= 10;
  return output.modified_ns / step == host.modified_ns / step;
}

// A part of a path in the 8.3 form that file systems give a long name: a base of at most eight
// characters with a "~" after its first, and an extension of at most three.
bool IsShortAlias(std::string_view part) {
  const std::size_t dot = part.rfind('.');
  const std::string_view base = dot == std::string_view::npos ? part : part.substr(0, dot);
  const std::string_view extension =
      dot == std::string_view::npos ? std::string_view{} : part.substr(dot + 1);
  const std::size_t tilde = base.find('~');
  return base.size() <= 8 && extension.size() <= 3 && tilde != std::string_view::npos &&
         tilde > 0 && tilde + 1 < base.size() && base.find('.') == std::string_view::npos;
}

}  // namespace

HostFiles FindHostFiles(const std::string& system_dir, const std::string& node, bool keep_open) {
  HostFiles host;
  // The configuration first: it is read and closed before lastcall.dat is, so that where one
  // more file cannot be opened it is lastcall.dat's open that says so when the run comes to it,
  // not the node's check, which would call the file absent.
  const std::string config = ConfigPath(system_dir, node);
  host.node_config = PlaceOfHostPath(config, host, Refusal::kHostFile,
                                     keep_open ? &host.node_config_file : nullptr);
  host.last_callers = PlaceOfHostPath(std::string(kLastCallersName), host, Refusal::kHostFile,
                                      keep_open ? &host.last_callers_file : nullptr);
  host.configs_folder = FolderOf(config);
  return host;
}

void GuardInputPath(const std::string& path, HostFiles& host) {
  host.input = PlaceOfHostPath(path, host, Refusal::kInput, nullptr);
}

void GuardInputFile(File file, HostFiles& host) {
  // A pipe or device read is no file an output could overwrite: /dev/null may be both.
  const FileFacts facts = FactsOfOpenFile(file);
  if (!facts.known) return;
  host.input = PlaceOfOpenFile(file);
  host.held.push_back({facts, Refusal::kInput});
}

Refusal RefusalOf(const OutputPlace& output, const HostFiles& host) {
  const FilePlace& place = output.place;
  if (IsFile(place, output.found, host.input)) return Refusal::kInput;
  if (IsFile(place, output.found, host.last_callers) ||
      IsFile(place, output.found, host.node_config) ||
      (IsConfigName(place.name) && (place.identity.known || output.found.known) &&
       SameFolder(place.folder, host.node_config.folder))) {
    return Refusal::kHostFile;
  }
  if (place.name.ends_with(" (deleted)")) return Refusal::kDeleted;
  if (!output.untrusted) return Refusal::kNone;
  if (HasAliasPart(place.folder) || HasAliasPart(place.name)) return Refusal::kAlias;
  for (const GuardedFacts& held : host.held) {
    if (SameFacts(output.facts, held.facts)) return held.as;
  }
  // Every node's configuration, looked at only for an output on a file system whose names do not
  // tell, so that a run elsewhere lists no folder for it (the node's own is among them again).
  for (const FileFacts& facts : FactsOfFilesBeginning(host.configs_folder, kConfigPrefix)) {
    if (SameFacts(output.facts, facts)) return Refusal::kHostFile;
  }
  return Refusal::kNone;
}

Refusal RefusalOf(const ResolvedName& resolved, const HostFiles& host) {
  OutputPlace output;
  output.place = resolved.place;
  if (resolved.kind == NameKind::kOwnDescriptor) {
    output.facts = FactsOfOpenFile(resolved.own);
    output.untrusted = IdentitiesUntrusted(resolved.own);
  } else {
    output.found = IdentityInFolder(resolved.replacement);
    output.facts = FactsInFolder(resolved.replacement);
    output.untrusted = IdentitiesUntrusted(resolved.replacement.folder);
  }
  const Refusal refusal = RefusalOf(output, host);
  // The name as it was given, too, where the folder's spelling could not be told.
  if (refusal == Refusal::kNone && output.untrusted && HasAliasPart(resolved.replacement.target)) {
    return Refusal::kAlias;
  }
  return refusal;
}

Refusal RefusalOf(StandardFile which, const HostFiles& host) {
  OutputPlace output;
  output.place = PlaceOfStandardFile(which);
  const File file = StandardFileOf(which);
  output.facts = FactsOfOpenFile(file);
  // Only a regular file can be a host file: a pipe, terminal or device asks its file system
  // nothing.
  output.untrusted = output.facts.known && IdentitiesUntrusted(file);
  return RefusalOf(output, host);
}

int ResolveReplacedFile(const std::string& path, const HostFiles& host, std::string_view input,
                        Replacement& replacement, std::string& refused) {
  refused.clear();
  ResolvedName resolved;
  int code = ResolveName(path, resolved);
  if (code == 0) {
    if (const Refusal refusal = RefusalOf(resolved, host); refusal != Refusal::kNone) {
      refused = RefusalText(refusal, input);
    } else if (resolved.kind != NameKind::kFile) {
      refused = "not a regular file (a terminal, FIFO or device is never written)";
    } else {
      std::swap(replacement, resolved.replacement);
    }
    if (!refused.empty()) code = kCodeAccessDenied;
  }
  ReleaseName(resolved);
  return code;
}

bool StandardFilesAllowed(const HostFiles& host, std::string_view input, std::string& message) {
  message.clear();
  if (RefusalOf(StandardFile::kError, host) != Refusal::kNone) {
    SilenceStandardFile(StandardFile::kError);
    return false;
  }
  const Refusal refusal = RefusalOf(StandardFile::kOutput, host);
  if (refusal == Refusal::kNone) return true;
  message = "cannot write standard output: " + RefusalText(refusal, input);
  return false;
}

std::string RefusalText(Refusal refusal, std::string_view input) {
  switch (refusal) {
    case Refusal::kNone:
      return {};
    case Refusal::kHostFile:
      return "it is one of the host's files";
    case Refusal::kInput:
      return "it is " + std::string(input);
    case Refusal::kAlias:
      return "its file system may take the name for another file's (an 8.3 name or a stream)";
    case Refusal::kDeleted:
      return "it names a deleted file";
  }
  return {};
}

bool HasAliasPart(std::string_view path) {
  while (!path.empty()) {
    std::size_t end = 0;
    while (end < path.size() && path[end] != '/' && path[end] != '\\') ++end;
    const std::string_view part = path.substr(0, end);
    if (part.find(':') != std::string_view::npos || IsShortAlias(part)) return true;
    path.remove_prefix(end < path.size() ? end + 1 : end);
  }
  return false;
}

}  // namespace longstays
