// Hostile lastcall.dat images: the input's first line is the count word, the rest the file's
// bytes. Each image's whole records are written to a memory file once per input, which then goes
// through the code a run uses (the count, Scan, ReadRecordAt for every ranked call, the rows of
// the bulletin), and every input must keep the table sound. A partial last record is left out,
// since the scan would wait half a second for it to become whole.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "bulletin/layout.h"
#include "driver/count.h"
#include "fuzz/fuzz_checks.h"
#include "host/last_callers.h"
#include "platform/file.h"
#include "ranking/rank_list.h"
#include "text/field_format.h"

namespace {

using namespace longstays;

// Every row carries 8 frame codes and 7 data codes of four bytes each, and CR LF.
constexpr std::size_t kRowCodeBytes = std::size_t{15} * 4;

using fuzz::Require;

bool HasControlByte(std::string_view text) { return fuzz::HasControlByteBut(text, {}); }

std::size_t Shown(std::string_view text, std::size_t most) {
  return text.size() < most ? text.size() : most;
}

// The row's width on screen from its cells: eight frame characters, the rank, the two padded
// texts with their blanks, and the unpadded cells with a blank either side.
std::size_t ExpectedWidth(std::uint32_t rank, const CallerRecord& call) {
  return 8 + TwoDigits(rank).size() + 16 + 19 + FormatDuration(call.seconds_online).size() + 2 +
         Shown(call.logon_time, 5) + 2 + Shown(call.logoff_time, 5) + 2 + call.date.size() + 2;
}

// The memory file that holds each input's image in turn: made once, so that an input costs a
// truncate and a write.
int ImageFile() {
  static const int descriptor = ::memfd_create("lastcall.dat", MFD_CLOEXEC);
  Require(descriptor >= 0, "a memory file can be made");
  return descriptor;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t line_end = input.find('\n');
  if (line_end == std::string_view::npos) return 0;
  std::int32_t num_on_top = 0;
  if (!ParseCount(input.substr(0, line_end), num_on_top)) return 0;
  // Larger tables say nothing new and only slow the search down.
  if (num_on_top > 1000) num_on_top = 1000;

  const std::uint8_t* image = data + line_end + 1;
  const std::size_t records = (size - line_end - 1) / kCallerRecordSize;
  const std::size_t image_size = records * kCallerRecordSize;
  const File file{ImageFile()};
  Require(::ftruncate(file.handle, 0) == 0 &&
              ::pwrite(file.handle, image, image_size, 0) == static_cast<ssize_t>(image_size) &&
              ::lseek(file.handle, 0, SEEK_SET) == 0,
          "the image is written to the memory file");

  RankList list;
  ListInit(list, num_on_top);
  Require(!Scan(file, list), "a file of whole records is scanned");

  std::string bulletin = BulletinHeader();
  bool first = true;
  RankItem previous{};
  std::int32_t rows = 0;
  RankItem item{};
  while (rows < num_on_top && ListPop(list, item)) {
    Require(item.record_number >= 0 && static_cast<std::size_t>(item.record_number) < records,
            "a ranked call is a record of the file");
    CallerRecord call;
    Require(!ReadRecordAt(file, item, call), "a ranked call reads back with its seconds");
    Require(first || RanksBefore(previous, item), "seconds never increase down the table");
    const auto rank = static_cast<std::uint32_t>(rows) + 1;
    const std::string row = BulletinRow(rank, call);
    Require(row.size() > kRowCodeBytes + 2 && row.ends_with("\r\n"), "a row is one line");
    Require(row.size() - kRowCodeBytes - 2 == ExpectedWidth(rank, call),
            "the row's width follows from its cells");
    Require(!HasControlByte(std::string_view(row).substr(0, row.size() - 2)),
            "no control byte from a record reaches the bulletin");
    Require(row.starts_with("@X01|@X03" + TwoDigits(rank) + "@X01|"), "ranks ascend from 01");
    Require(std::count(row.begin(), row.end(), '@') == 15,
            "the row's own codes are its only \"@\": a record sends no display code");
    bulletin += row;
    previous = item;
    first = false;
    ++rows;
  }
  bulletin += BulletinFooter();
  Require(static_cast<std::size_t>(rows) ==
              (num_on_top < 0 ? 0 : std::min(records, static_cast<std::size_t>(num_on_top))),
          "as many rows as the count and the calls allow");
  Require(EveryCallTaken(list) == (static_cast<std::size_t>(rows) == records),
          "the list is empty after the rows exactly when every call was shown");
  Require(bulletin.back() == '\x01', "the bulletin ends with its end byte");
  ListFree(list);
  return 0;
}
