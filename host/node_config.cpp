// Finding Config.<node> in the host's system folder and reading its first record.

#include "host/node_config.h"

#include "platform/console.h"
#include "platform/fatal.h"
#include "platform/file.h"

namespace longstays {

namespace {

constexpr FailSite kOpenSite{0x0004, 0x0001};
// Shared by a failing read and a short one, which differ only in the code reported with it.
constexpr FailSite kReadSite{0x0004, 0x0002};
constexpr FailSite kCloseSite{0x0004, 0x0006};

}  // namespace

std::string ConfigPath(const std::string& system_dir, const std::string& node) {
  // An ending separator on the folder is not trimmed: "/bbs" and "3" give "/bbs/Config.3", while
  // "/bbs/" gives "/bbs//Config.3".
  return system_dir + kPathSeparator + "Config." + node;
}

bool FileExists(const std::string& name) {
  if (name.empty()) return false;
  File file;
  if (OpenRead(name, file) != 0) return false;
  CloseFile(file);  // Only the open was asked about.
  return true;
}

FilePlace ReadNodeConfig(const std::string& system_dir, const std::string& node,
                         NodeConfig& config) {
  const std::string path = ConfigPath(system_dir, node);
  const std::string found = FindNameIgnoringCase(path);
  if (!FileExists(found)) {
    ConsoleLineEndingOnBreak("* Error! " + path + " not found!");
    ExitNow(kCodeBadInput);
  }

  // FileExists closed its own handle, so the file is opened anew; if it vanishes between the two
  // opens, the run ends through Fatal instead of the message above.
  File file;
  if (const int code = OpenRead(found, file); code != 0) Fatal(code, kOpenSite);
  std::size_t got = 0;
  if (const int code = ReadUpTo(file, config.bytes.data(), config.bytes.size(), got); code != 0) {
    Fatal(code, kReadSite);
  }
  // A short read comes back with code 0, so the count is checked too: 9999 bytes fail, while a
  // longer file passes with its rest unread.
  if (got != config.bytes.size()) Fatal(kCodeBadInput, kReadSite);
  // Taken from the open handle, so it must come before the close.
  FilePlace place = PlaceOfOpenFile(file);
  if (const int code = CloseFile(file); code != 0) Fatal(code, kCloseSite);
  return place;
}

}  // namespace longstays
