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
#include "platform/fatal.h"
#include "platform/file.h"
#include "platform/name.h"
#include "ranking/rank_list.h"

namespace longstays {

int Run(const std::vector<std::string>& args, const std::string& system_dir) {
  for (const std::string_view line : BannerLines()) ConsoleLineEndingOnBreak(line);

  if (args.size() != 3) {
    ConsoleLineEndingOnBreak(kUsageLine);
    return kCodeBadInput;
  }
  const std::string& node = args[0];
  const std::string& out_filename = args[1];

  NodeConfig node_config;
  HostFiles host_files;
  host_files.node_config = ReadNodeConfig(system_dir, node, node_config);

  std::int32_t num_on_top = 0;
  if (!ParseCount(args[2], num_on_top)) {
    ConsoleLineEndingOnBreak("* Error! Invalid number specified on commandline..");
    ConsoleLineEndingOnBreak(kUsageLine);
    return kCodeBadInput;
  }

  File last_callers = OpenLastCallers();
  host_files.last_callers = PlaceOfOpenFile(last_callers);
  // `longstays 1 /dev/stdout 10 >> lastcall.dat`: whatever fails from here, lastcall.dat takes no
  // fatal line.
  if (NamesHostFile(PlaceOfStandardOutput(), {}, host_files)) SendFatalLineToConsole();
  BulletinFile bulletin = CreateBulletin(out_filename, host_files);

  RankList list;
  ListInit(list, num_on_top);
  ConsoleWriteEndingOnBreak("* Getting LongStays .. ");
  Scan(last_callers, list);
  ConsoleLineEndingOnBreak("Ok");

  ConsoleWriteEndingOnBreak("* Creating Bulletin .. ");
  const std::int32_t row_count = WriteBulletin(bulletin, last_callers, list, num_on_top);
  if (ListEmpty(list)) {
    ConsoleWriteEndingOnBreak("Only " + std::to_string(row_count) + " Toppers available .. ");
  }

  CloseLastCallers(last_callers);
  CloseBulletin(bulletin);
  ConsoleLineEndingOnBreak("Ok");

  ListFree(list);
  return 0;
}

}  // namespace longstays
