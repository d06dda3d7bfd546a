// The bulletin's file: its name resolved and a host file's refused, the 128-byte blocks, the new
// file put in place.

#include "bulletin/bulletin_file.h"

#include <utility>

#include "platform/keyboard_break.h"
#include "platform/name.h"

namespace longstays {

namespace {

constexpr FailSite kCreateSite{0x0007, 0x0001};
constexpr FailSite kWriteSite{0x0012, 0x0005};
constexpr FailSite kFinalWriteSite{0x0014, 0x0002};
constexpr FailSite kCloseSite{0x0014, 0x0003};

// Resolves the bulletin's name, gives up a name that turned into something else by its open and
// resolves it again, a few times at most.
constexpr int kResolveTries = 4;

// Takes what `resolved` found into `bulletin`: the run's own descriptor, the open stream, or the
// begun replacement. What it takes is moved out of `resolved`, so that releasing the name after
// lets go of only what was not taken. `changed`: the name must be resolved again.
Failure TakeResolvedName(ResolvedName& resolved, const HostFiles& host, BulletinFile& bulletin,
                         bool& changed) {
  changed = false;
  if (RefusalOf(resolved, host) != Refusal::kNone) return {kCodeAccessDenied, kCreateSite};
  switch (resolved.kind) {
    case NameKind::kOwnDescriptor:
      bulletin.file = resolved.own;
      resolved.own = File{};
      return {};
    case NameKind::kStream:
      // A device or FIFO has no old text to keep and cannot be renamed over: written where it
      // stands, once it is open and still one.
      if (const int code = OpenStream(resolved, bulletin.file, changed); code != 0) {
        return {code, kCreateSite};
      }
      return {};
    case NameKind::kFile:
      // A rename would replace a file the sysop made read-only without asking, so ask first.
      if (resolved.exists) {
        if (const int code = CheckFileWritable(resolved, changed); code != 0) {
          return {code, kCreateSite};
        }
      }
      if (changed) return {};
      std::swap(bulletin.replacement, resolved.replacement);
      if (const int code =
              BeginReplacement(bulletin.replacement.target, bulletin.file, bulletin.replacement);
          code != 0) {
        AbandonReplacement(bulletin.file, bulletin.replacement);
        return {code, kCreateSite};
      }
      bulletin.replaces = true;
      return {};
  }
  return {};
}

}  // namespace

Failure CreateBulletin(const std::string& path, const HostFiles& host, BulletinFile& bulletin) {
  bulletin = BulletinFile{};
  for (int tries = 1;; ++tries) {
    ResolvedName resolved;
    if (const int code = ResolveName(path, resolved); code != 0) return {code, kCreateSite};
    bool changed = false;
    const Failure failure = TakeResolvedName(resolved, host, bulletin, changed);
    ReleaseName(resolved);
    if (failure.code != 0 || !changed) return failure;
    // Something else took the name while it was looked at: what it is now is looked at anew.
    if (tries == kResolveTries) return {kCodeAccessDenied, kCreateSite};
  }
}

Failure BulletinPut(BulletinFile& bulletin, std::string_view text) {
  while (!text.empty()) {
    const std::size_t room = bulletin.block.size() - bulletin.used;
    const std::size_t take = text.size() < room ? text.size() : room;
    text.copy(bulletin.block.data() + bulletin.used, take);
    bulletin.used += take;
    text.remove_prefix(take);
    if (bulletin.used == bulletin.block.size()) {
      if (const int code = WriteAll(bulletin.file, bulletin.block.data(), bulletin.used);
          code != 0) {
        return {code, kWriteSite};
      }
      bulletin.used = 0;
    }
  }
  return {};
}

Failure CloseBulletin(BulletinFile& bulletin) {
  if (bulletin.used > 0) {
    if (const int code = WriteAll(bulletin.file, bulletin.block.data(), bulletin.used); code != 0) {
      return {code, kFinalWriteSite};
    }
    bulletin.used = 0;
  }
  if (!bulletin.replaces) {
    if (const int code = CloseFile(bulletin.file); code != 0) return {code, kCloseSite};
    return {};
  }
  // A break that is already in keeps the old bulletin, as a break anywhere before does.
  if (BreakRequested()) return {kCodeBreak, kCloseSite};
  if (const int code = CommitReplacement(bulletin.file, bulletin.replacement); code != 0) {
    return {code, kCloseSite};
  }
  return {};
}

}  // namespace longstays
