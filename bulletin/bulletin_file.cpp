// The bulletin's file: a host file's name refused, the 128-byte blocks, the new file put in place.

#include "bulletin/bulletin_file.h"

#include "platform/fatal.h"
#include "platform/keyboard_break.h"

namespace longstays {

namespace {

constexpr FailSite kCreateSite{0x0007, 0x0001};
constexpr FailSite kWriteSite{0x0012, 0x0005};
constexpr FailSite kFinalWriteSite{0x0014, 0x0002};
constexpr FailSite kCloseSite{0x0014, 0x0003};

bool IsHostFile(const FileIdentity& identity, const HostFiles& host) {
  return SameFile(identity, host.last_callers) || SameFile(identity, host.node_config);
}

}  // namespace

bool NamesHostFile(const std::string& path, const std::string& target, const HostFiles& host) {
  return IsHostFile(IdentityOfPath(path), host) ||
         IsHostFile(IdentityOfPath(FindNameIgnoringCase(target)), host);
}

BulletinFile CreateBulletin(const std::string& path, const HostFiles& host) {
  BulletinFile bulletin;
  std::string target;
  if (const int code = FollowLinks(path, target); code != 0) Fatal(code, kCreateSite);
  if (NamesHostFile(path, target, host)) Fatal(kCodeAccessDenied, kCreateSite);
  // From here on the folder is the one found now: the name is checked again in it, and the new
  // bulletin is made and named there, whatever link on the way is re-pointed meanwhile.
  Replacement& replacement = bulletin.replacement;
  if (const int code = HoldFolder(target, replacement); code != 0) Fatal(code, kCreateSite);
  if (IsHostFile(IdentityInFolder(replacement, false), host) ||
      IsHostFile(IdentityInFolder(replacement, true), host)) {
    Fatal(kCodeAccessDenied, kCreateSite);
  }

  switch (KindInFolder(replacement)) {
    case FileKind::kFolder:
      Fatal(kCodeAccessDenied, kCreateSite);
    case FileKind::kOther:
      // A device or FIFO has no old text to keep and cannot be renamed over. What its name leads
      // to by the time it is open is checked once more: it is never one of the host's files.
      if (const int code = OpenForWriting(path, bulletin.file); code != 0) Fatal(code, kCreateSite);
      if (IsHostFile(IdentityOfOpenFile(bulletin.file), host))
        Fatal(kCodeAccessDenied, kCreateSite);
      return bulletin;
    case FileKind::kRegular:
      // A rename would replace a file the sysop made read-only without asking, so ask first.
      if (const int code = CheckWritable(target); code != 0) Fatal(code, kCreateSite);
      break;
    case FileKind::kAbsent:
      break;
  }
  if (const int code = BeginReplacement(target, bulletin.file, replacement); code != 0) {
    Fatal(code, kCreateSite);
  }
  bulletin.replaces = true;
  return bulletin;
}

void BulletinPut(BulletinFile& bulletin, std::string_view text) {
  while (!text.empty()) {
    const std::size_t room = bulletin.block.size() - bulletin.used;
    const std::size_t take = text.size() < room ? text.size() : room;
    text.copy(bulletin.block.data() + bulletin.used, take);
    bulletin.used += take;
    text.remove_prefix(take);
    if (bulletin.used == bulletin.block.size()) {
      if (const int code = WriteAll(bulletin.file, bulletin.block.data(), bulletin.used);
          code != 0) {
        Fatal(code, kWriteSite);
      }
      bulletin.used = 0;
    }
  }
}

void CloseBulletin(BulletinFile& bulletin) {
  if (bulletin.used > 0) {
    if (const int code = WriteAll(bulletin.file, bulletin.block.data(), bulletin.used); code != 0) {
      Fatal(code, kFinalWriteSite);
    }
    bulletin.used = 0;
  }
  if (!bulletin.replaces) {
    if (const int code = CloseFile(bulletin.file); code != 0) Fatal(code, kCloseSite);
    return;
  }
  // A break that is already in keeps the old bulletin, as a break anywhere before does.
  EndRunOnBreak();
  if (const int code = CommitReplacement(bulletin.file, bulletin.replacement); code != 0) {
    Fatal(code, kCloseSite);
  }
}

}  // namespace longstays
