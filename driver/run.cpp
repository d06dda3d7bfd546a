// The run's sequence: banner, command line, host files, ranking, bulletin, exit status.

#include "driver/run.h"

#include <cstdint>
#include <string>

#include "bulletin/bulletin_file.h"
#include "bulletin/writer.h"
#include "driver/banner.h"
#include "driver/count.h"
#include "host/last_callers.h"
#include "host/node_config.h"
#include "platform/console.h"
#include "platform/exit.h"
#include "platform/file.h"
#include "platform/name.h"
#include "ranking/rank_list.h"

namespace longstays {

int Run(const std::vector<std::string>& args, const std::string& system_dir) {
  for (const std::string_view line : BannerLines()) ShowLineThenActOnBreak(line);

  if (args.size() != 3) {
    ShowLineThenActOnBreak(kUsageLine);
    return kCodeBadInput;
  }
  const std::string& node = args[0];
  const std::string& out_filename = args[1];

  NodeConfig node_config;
  HostFiles host_files;
  bool found = false;
  if (const Failure f =
          ReadNodeConfig(system_dir, node, node_config, host_files.node_config, found);
      f) {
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

  File last_callers;
  if (const Failure f = OpenLastCallers(last_callers); f) Fatal(f);
  host_files.last_callers = PlaceOfOpenFile(last_callers);
  // `longstays 1 /dev/stdout 10 >> lastcall.dat`: whatever fails from here, lastcall.dat takes no
  // fatal line.
  if (NamesHostFile(PlaceOfStandardOutput(), {}, host_files)) SendFatalLineToConsole();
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
