// Tests of the rule of every output: which places are the host's files or the program's input,
// and which names a file system may take for another file's.

#include "host/host_files.h"

#include <gtest/gtest.h>

#include <string>

namespace longstays::test {
namespace {

// One path and whether some part of it, a folder as much as the last name, has a form that a file
// system may resolve to a file of another name. "LIKHE7~O/Config.1" counts for its folder alone.
struct AliasCase {
  const char* path;
  bool alias;
};

// Samba's mangled names have a base of six characters, "~" and one more; Windows' short names
// "~" and a number. A "~" that cannot be an 8.3 name's (first, last, in a longer base or before
// a longer extension) is a name of its own.
constexpr AliasCase kAliasCases[] = {
    {"system/CQYT94~O", true},
    {"LIKHE7~O/Config.1", true},
    {"../LR0RWO~Q/lastcall.dat", true},
    {"C:\\PROGRA~1.TXT", true},
    {"lastcall.dat::$DATA", true},
    {"bbs/lastcall.dat:x", true},
    {"bull.txt", false},
    {"/srv/bbs/text/bulletin.txt", false},
    {"~bull.txt", false},
    {"bulletin~", false},
    {"my~long~name.txt", false},
    {"ab~c.text", false},
    {"", false},
};

// None of these paths is created, so each answer has to come from the text of the path.
TEST(HasAliasPart, TellsThe83FormAndStreams) {
  for (const AliasCase& c : kAliasCases) {
    EXPECT_EQ(HasAliasPart(c.path), c.alias) << c.path;
  }
}

FileFacts Facts(std::int64_t size, std::int64_t modified_ns) {
  return {true, size, modified_ns, 0};
}

// Nonzero digits below the second and below 100 ns make each cut visible: in 100 ns steps the time
// ends in 456'700, in whole seconds in nine zeros, and neither equals the full value.
constexpr std::int64_t kModified = 1'700'000'000'123'456'789;

// The host every refusal is judged against. Its three files have the identities 1/10, 1/11 and
// 1/12, so a row with 1/20, 1/30 or a first number of 2 can be refused only by its name or its
// facts.
HostFiles Host() {
  HostFiles host;
  host.last_callers = {{1, 10, true}, "/bbs", "lastcall.dat"};
  host.node_config = {{1, 11, true}, "/bbs/system", "Config.1"};
  host.input = {{1, 12, true}, "/bbs", "b.txt"};
  // Size and time of the held files, each with the refusal a match gives. Both size and time
  // differ between the two, so a row's result tells which one matched.
  host.held = {{Facts(6800, kModified), Refusal::kHostFile},
               {Facts(20, kModified + 1), Refusal::kInput}};
  return host;
}

struct RefusalCase {
  const char* what;
  // In order: the output's own identity, folder and name; the identity the host's lookup finds;
  // the output's facts; and whether it lies on a share, where identities do not settle the matter.
  OutputPlace output;
  Refusal refusal;
};

// Rows come in near pairs that differ in one thing. With the share flag, 6800 bytes at kModified
// is refused, while 6801 bytes, or a time 7 ns later, which is no cut of the held one, passes;
// without the flag even equal facts pass.
const RefusalCase kRefusalCases[] = {
    {"lastcall.dat itself",
     {{{1, 10, true}, "/bbs", "out.txt"}, {}, {}, false},
     Refusal::kHostFile},
    {"lastcall.dat in another case",
     {{{}, "/bbs", "LastCall.DAT"}, {}, {}, false},
     Refusal::kHostFile},
    {"the file the host's lookup finds",
     {{{}, "/bbs", "LASTCALL.DAT"}, {1, 10, true}, {}, false},
     Refusal::kHostFile},
    {"another node's configuration",
     {{{1, 20, true}, "/bbs/system", "CONFIG.7"}, {}, {}, false},
     Refusal::kHostFile},
    {"a Config.* that nothing has",
     {{{}, "/bbs/system", "Config.7"}, {}, {}, false},
     Refusal::kNone},
    {"the input", {{{1, 12, true}, "/elsewhere", "b.txt"}, {}, {}, false}, Refusal::kInput},
    {"a deleted file's name", {{{}, "/tmp", "x (deleted)"}, {}, {}, false}, Refusal::kDeleted},
    {"a bulletin of its own", {{{1, 30, true}, "/bbs", "bull.txt"}, {}, {}, false}, Refusal::kNone},
    {"an 8.3 folder on a trusted file system",
     {{{}, "/srv/LIKHE7~O", "Config.1"}, {}, {}, false},
     Refusal::kNone},
    {"an 8.3 folder on a share",
     {{{}, "/mnt/LIKHE7~O", "Config.1"}, {}, {}, true},
     Refusal::kAlias},
    {"a stream on a share",
     {{{}, "/mnt/bbs", "lastcall.dat::$DATA"}, {}, {}, true},
     Refusal::kAlias},
    {"lastcall.dat's facts on a share",
     {{{2, 5, true}, "/mnt", "x"}, {}, Facts(6800, kModified), true},
     Refusal::kHostFile},
    {"its facts cut to 100 ns steps",
     {{{2, 5, true}, "/mnt", "x"}, {}, Facts(6800, kModified / 100 * 100), true},
     Refusal::kHostFile},
    {"its facts cut to seconds",
     {{{2, 5, true}, "/mnt", "x"},
      {},
      Facts(6800, kModified / 1'000'000'000 * 1'000'000'000),
      true},
     Refusal::kHostFile},
    {"the input's facts on a share",
     {{{2, 6, true}, "/mnt", "y"}, {}, Facts(20, kModified + 1), true},
     Refusal::kInput},
    {"another size on a share",
     {{{2, 5, true}, "/mnt", "x"}, {}, Facts(6801, kModified), true},
     Refusal::kNone},
    {"another time on a share",
     {{{2, 5, true}, "/mnt", "x"}, {}, Facts(6800, kModified + 7), true},
     Refusal::kNone},
    {"the same facts where identities hold",
     {{{2, 5, true}, "/srv", "x"}, {}, Facts(6800, kModified), false},
     Refusal::kNone},
};

TEST(RefusalOf, KeepsOutputsOffTheHostFilesAndTheInput) {
  const HostFiles host = Host();
  for (const RefusalCase& c : kRefusalCases) {
    EXPECT_EQ(RefusalOf(c.output, host), c.refusal) << c.what;
  }
}

}  // namespace
}  // namespace longstays::test
