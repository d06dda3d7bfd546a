// The run's sequence: banner, command line, host files, ranking, bulletin, exit status.

#include "driver/run.h"

#include <cstdint>
#include <string>
#include <utility>

#include "bulletin/bulletin_file.h"
#include "bulletin/writer.h"
#include "driver/banner.h"
#include "driver/count.h"
#include "host/host_files.h"
#include "host/last_callers.h"
#include "host/node_config.h"
#include "platform/console.h"
#include "platform/exit.h"
#include "platform/file.h"
#include "platform/name.h"
#include "platform/process.h"
#include "ranking/rank_list.h"

namespace longstays {

namespace {

constexpr FailSite kConsoleSite{0x0001, 0x0001};

}  // namespace

int Run(const std::vector<std::string>& args, const std::string& system_dir) {
  // What every output may not be is known before the first byte of the banner: a console or
  // standard output that is a host file (`2>> lastcall.dat`, `>> system/Config.1`) takes none.
  HostFiles host_files =
      FindHostFiles(system_dir, args.size() == 3 ? args[0] : std::string(), true);
  if (RefusalOf(StandardFile::kOutput, host_files) != Refusal::kNone) SendFatalLineToConsole();
  if (RefusalOf(StandardFile::kError, host_files) != Refusal::kNone) {
    // The console shows nothing, the fatal line only where standard output is no host file.
    SilenceStandardFile(StandardFile::kError);
    Fatal(kCodeAccessDenied, kConsoleSite);
  }
  for (const std::string_view line : BannerLines()) ShowLineThenActOnBreak(line);

  if (args.size() != 3) {
    ShowLineThenActOnBreak(kUsageLine);
    return kCodeBadInput;
  }
  const std::string& node = args[0];
  const std::string& out_filename = args[1];

  NodeConfig node_config;
  bool found = false;
  if (const Failure f = ReadNodeConfig(host_files.node_config_file, node_config, found); f) {
    Fatal(f);
  }
  if (!found) {
    ShowLineThenActOnBreak("* Error! " + ConfigPath(system_dir, node) + " not found!");
    return kCodeBadInput;
  }

  std::int32_t num_on_top = 0;
  if (!ParseCount(args[2], num_on_top)) {
    ShowLineThenActOnBreak("* Error! Invalid number specified on commandline..");
    ShowLineThenActOnBreak(kUsageLine);
    return kCodeBadInput;
  }

  // The file judged before the banner is the one read; where it could not be opened then, the
  // open now says why, and what it opens is the host's file from now on.
  File last_callers = std::exchange(host_files.last_callers_file, File{});
  if (last_callers.handle < 0) {
    if (const Failure f = OpenLastCallers(last_callers); f) Fatal(f);
    host_files.last_callers = PlaceOfOpenFile(last_callers);
  }
  BulletinFile bulletin;
  if (const Failure f = CreateBulletin(out_filename, host_files, bulletin); f) Fatal(f);

  RankList list;
  ListInit(list, num_on_top);
  ShowThenActOnBreak("* Getting LongStays .. ");
  if (const Failure f = Scan(last_callers, list); f) Fatal(f);
  ShowLineThenActOnBreak("Ok");

  ShowThenActOnBreak("* Creating Bulletin .. ");
  std::int32_t row_count = 0;
  if (const Failure f = WriteBulletin(bulletin, last_callers, list, num_on_top, row_count); f) {
    Fatal(f);
  }
  if (EveryCallTaken(list)) {
    ShowThenActOnBreak("Only " + std::to_string(row_count) + " Toppers available .. ");
  }

  if (const Failure f = CloseLastCallers(last_callers); f) Fatal(f);
  if (const Failure f = CloseBulletin(bulletin); f) Fatal(f);
  ShowLineThenActOnBreak("Ok");

  ListFree(list);
  return 0;
}

}  // namespace longstays
