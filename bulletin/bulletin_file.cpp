#include "bulletin/bulletin_file.h"

#include "platform/fatal.h"

namespace longstays {

namespace {

constexpr FailSite kCreateSite{0x0007, 0x0001};
constexpr FailSite kWriteSite{0x0012, 0x0005};
constexpr FailSite kFinalWriteSite{0x0014, 0x0002};
constexpr FailSite kCloseSite{0x0014, 0x0003};

}  // namespace

BulletinFile CreateBulletin(const std::string& path, File source) {
  if (NamesSameFile(source, path)) Fatal(kCodeAccessDenied, kCreateSite);
  BulletinFile bulletin;
  if (const int code = CreateTruncate(path, bulletin.file); code != 0) Fatal(code, kCreateSite);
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
  if (const int code = CloseFile(bulletin.file); code != 0) Fatal(code, kCloseSite);
}

}  // namespace longstays
