// Writes a small sample BBS to try longstays on: DIR/system/Config.1 to Config.4 (one
// configuration record each) and DIR/lastcall.dat (forty fictional calls, with a tie, a call under
// a minute and one of more than ten hours). A folder that already looks like a BBS is refused, so
// that a slip of the folder's name cannot replace a real BBS's calls.
//
//   make-sample-bbs [--force] DIR
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "tools/call_image.h"
#include "tools/tool_command_line.h"

namespace {

using longstays::tools::Call;

// Built on the first call and shared afterwards, so main can loop over it and later ask for its
// size without a second copy. The order here is the order of the records in the file. The seconds
// are written by hand and nothing checks them against the two times, so change them together:
// 21:03:10 to 22:33:10 is 90 minutes, hence 5400. Three calls tie at 5400 and two at 1800, which
// gives a sort by seconds online ties to settle.
const std::vector<Call>& SampleCalls() {
  static const std::vector<Call> kCalls = {
      {"Night Owl", "Harbor City", "03/14/96", "21:03:10", "22:33:10", 5400},
      {"Rusty Modem", "Pine Hollow", "03/14/96", "08:12:44", "08:31:02", 1098},
      {"Captain Zero", "Lakeside", "03/14/96", "09:00:01", "09:00:48", 47},
      {"Marla Finch", "Old Quarry", "03/14/96", "09:15:30", "10:02:11", 2801},
      {"Static Jack", "Greyport", "03/14/96", "10:20:00", "11:50:00", 5400},
      {"The Librarian", "North Fenwick", "03/14/96", "11:02:19", "11:44:56", 2557},
      {"Byte Baron", "Copper Springs", "03/14/96", "11:45:00", "12:05:30", 1230},
      {"Ada Sprocket", "Millbrook", "03/14/96", "12:10:05", "12:58:40", 2915},
      {"Dial Tone Dave", "East Marsh", "03/14/96", "13:01:12", "13:09:59", 527},
      {"Quill", "Thornbury", "03/14/96", "13:30:00", "14:45:15", 4515},
      {"Sysop's Cat", "Harbor City", "03/14/96", "14:50:41", "15:20:41", 1800},
      {"Pixel Pete", "Ridgewater", "03/14/96", "15:22:08", "15:59:59", 2271},
      {"Gina Lumen", "Saltmarsh Bay", "03/14/96", "16:00:00", "16:12:34", 754},
      {"Hexadecimal Harriet", "Upper Kettlewick-on-Sea", "03/14/96", "16:30:27", "18:02:03", 5496},
      {"Tom Carrier", "Flint Ridge", "03/14/96", "18:05:00", "18:25:00", 1200},
      {"Moonbeam", "Willow Crossing", "03/14/96", "18:40:13", "19:55:02", 4489},
      {"Lars Nyberg", "Stonehaven", "03/14/96", "19:58:00", "20:14:29", 989},
      {"ZedHead", "Brackwater", "03/14/96", "20:15:10", "20:48:55", 2025},
      {"Pen Pal Polly", "Ashford Green", "03/14/96", "20:50:00", "21:01:44", 704},
      {"Vector", "Greyport", "03/14/96", "21:05:30", "21:36:00", 1830},
      {"Dr. Baud", "Cedar Falls", "03/14/96", "21:40:02", "23:59:59", 8397},
      {"Wren", "Lakeside", "03/15/96", "00:01:10", "00:44:40", 2610},
      {"Insomniac Ivy", "Port Amble", "03/15/96", "00:45:00", "11:02:30", 37050},
      {"Bit Bucket", "Millbrook", "03/15/96", "01:10:11", "01:20:11", 600},
      {"Ollie Oxide", "Rustbelt Junction", "03/15/96", "02:00:00", "02:00:21", 21},
      {"Shadow Fax", "Ironwood", "03/15/96", "06:30:45", "07:04:15", 2010},
      {"Clara Voyant", "Misty Vale", "03/15/96", "07:05:00", "08:20:00", 4500},
      {"Kilobyte Kim", "Harbor City", "03/15/96", "07:30:30", "07:49:12", 1122},
      {"Ned Packet", "Dunmore", "03/15/96", "08:00:00", "08:45:00", 2700},
      {"Fern Gully", "Mossy Glen", "03/15/96", "08:50:17", "09:03:41", 804},
      {"Archie Vault", "Old Quarry", "03/15/96", "09:10:00", "10:40:00", 5400},
      {"Beeper", "Copper Springs", "03/15/96", "10:41:09", "10:52:58", 709},
      {"Tilly Terminal", "Saltmarsh Bay", "03/15/96", "11:00:00", "11:33:20", 2000},
      {"Gopher Greg", "Prairie Rock", "03/15/96", "11:40:40", "12:22:02", 2482},
      {"Nova", "Starfall", "03/15/96", "12:30:00", "13:14:59", 2699},
      {"Mister Handshake", "Two Bridges", "03/15/96", "13:20:05", "13:36:17", 972},
      {"Echo Base", "Frostmere", "03/15/96", "14:00:00", "15:55:55", 6955},
      {"Dot Matrix", "Ridgewater", "03/15/96", "16:10:10", "16:11:09", 59},
      {"Crash Landing", "Ember Hills", "03/15/96", "16:20:00", "17:02:33", 2553},
      {"Last Call Lou", "Harbor City", "03/15/96", "17:05:00", "17:35:00", 1800},
  };
  return kCalls;
}

// Drives the loop that writes the Config files and the closing message, but kUsage spells out the
// 4, and the 40 calls, by hand.
constexpr int kNodeCount = 4;

constexpr char kUsage[] =
    "usage: make-sample-bbs [--force] DIR\n"
    "Writes a sample BBS to try longstays on into DIR, made if missing: lastcall.dat (40\n"
    "fictional calls) and system/Config.1 to Config.4. A DIR that already holds a lastcall.dat\n"
    "(in any case) or a system folder is refused and nothing is written, unless --force, which\n"
    "writes the sample over them.\n";

bool IsLastCallersName(std::string name) {
  // The name is a copy, so it can be lowered in place: "LastCall.DAT" matches. The lambda takes
  // unsigned char because std::tolower is undefined for negative values, which a plain char above
  // 127 can be.
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return name == "lastcall.dat";
}

// What in `dir` shows that it is a BBS already: its file of calls under any case (the run finds
// it so) or its system folder. Empty when there is nothing, or no `dir`; nullopt, with `error`
// set, when `dir` cannot be read.
std::optional<std::string> BbsFileIn(const std::filesystem::path& dir, std::error_code& error) {
  // A missing path and one that is not a folder both end here. Whatever error the lookup left is
  // cleared and an empty name returned, so main goes on to create_directory, which reports a path
  // it cannot use.
  if (!std::filesystem::is_directory(dir, error)) {
    error.clear();
    return std::string();
  }
  // symlink_status looks at the link itself, so even a "system" link that points nowhere counts as
  // found.
  if (std::filesystem::exists(std::filesystem::symlink_status(dir / "system", error))) {
    return std::string("system");
  }
  // Opening the folder resets the error that a missing "system" may have left, so the loop's test
  // sees only failures of the listing itself. The error_code forms are used throughout so that an
  // unreadable folder ends the loop instead of throwing.
  for (std::filesystem::directory_iterator entry(dir, error), end; !error && entry != end;
       entry.increment(error)) {
    // Kept in the spelling found on disk, which is what the refusal message shows.
    const std::string name = entry->path().filename().string();
    if (IsLastCallersName(name)) return name;
  }
  // The loop also stops on an error, and a listing cut short must not pass for a folder without
  // calls.
  if (error) return std::nullopt;
  return std::string();
}

}  // namespace

int main(int argc, char** argv) {
  longstays::tools::ToolCommandLine line;
  if (const std::optional<int> status =
          longstays::tools::ReadToolCommandLine(argc, argv, 1, kUsage, line)) {
    return *status;
  }
  // Exactly one word was asked for, so words[0] exists once the reader has returned nullopt.
  const std::string& dir = line.words[0];

  std::error_code error;
  // Looked up before anything is created, so a refusal leaves the disk as it was.
  const std::optional<std::string> found = BbsFileIn(dir, error);
  // Comes before the test of --force, so a folder that cannot be listed is refused even with it.
  if (!found) {
    std::fprintf(stderr, "make-sample-bbs: %s: %s\n", dir.c_str(), error.message().c_str());
    return 1;
  }
  if (!found->empty() && !line.force) {
    std::fprintf(stderr,
                 "make-sample-bbs: %s already holds %s, as a BBS does; nothing written "
                 "(--force writes the sample over it)\n",
                 dir.c_str(), found->c_str());
    return 1;
  }

  // Makes the last part of the path only, so the parent must exist. A folder that is already there
  // returns false without an error, which is why the error is tested and not the result.
  std::filesystem::create_directory(dir, error);
  // Skipped after a failure, so that the message below gives the first error and not a later one.
  if (!error) std::filesystem::create_directory(dir + "/system", error);
  if (error) {
    std::fprintf(stderr, "make-sample-bbs: %s: %s\n", dir.c_str(), error.message().c_str());
    return 1;
  }

  // The configuration record's content is the host's own; any 10,000 bytes stand for it.
  std::string config(10000, '\0');
  // Repeats every 251 bytes through the values 0 to 250: 0, 7, 14 and so on up to 245 at i = 35,
  // then 252 % 251 = 1.
  for (std::size_t i = 0; i < config.size(); ++i) config[i] = static_cast<char>(i * 7 % 251);

  std::string calls;
  // Records follow each other with no header or separator, so call n, counted from 0, starts at n
  // * kCallRecordSize; forty calls make 6800 bytes.
  for (const Call& call : SampleCalls()) calls += longstays::tools::CallRecordBytes(call);

  bool written = longstays::tools::WriteWholeFile(dir + "/lastcall.dat", calls);
  // Nodes count from 1 to match the file names. The first failed write ends the loop, and the
  // files written before it stay.
  for (int node = 1; written && node <= kNodeCount; ++node) {
    written =
        longstays::tools::WriteWholeFile(dir + "/system/Config." + std::to_string(node), config);
  }
  if (!written) {
    std::perror(dir.c_str());
    return 1;
  }
  std::printf("sample BBS in %s: %zu calls in lastcall.dat, nodes 1 to %d in system/\n",
              dir.c_str(), SampleCalls().size(), kNodeCount);
  return 0;
}
