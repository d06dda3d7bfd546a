// Hostile lastcall.dat images: the input's first line is the count word, the rest the file's
// bytes. They go through the code a run uses (the count, the ranking scan, the re-read records, the
// rows of the bulletin) and every input must keep the table sound.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "bulletin/layout.h"
#include "driver/count.h"
#include "host/last_callers.h"
#include "ranking/rank_list.h"
#include "text/field_format.h"

namespace {

using namespace longstays;

// Every row carries 8 frame codes and 7 data codes of four bytes each, and CR LF.
constexpr std::size_t kRowCodeBytes = std::size_t{15} * 4;

void Require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

bool HasControlByte(std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return true;
  }
  return false;
}

std::size_t Shown(std::string_view text, std::size_t most) {
  return text.size() < most ? text.size() : most;
}

// The row's width on screen from its cells: eight frame characters, the rank, the two padded
// texts with their blanks, and the unpadded cells with a blank either side.
std::size_t ExpectedWidth(std::uint32_t rank, const CallerRecord& call) {
  return 8 + TwoDigits(rank).size() + 16 + 19 + FormatDuration(call.seconds_online).size() + 2 +
         Shown(call.logon_time, 5) + 2 + Shown(call.logoff_time, 5) + 2 + call.date.size() + 2;
}

// Decodes record `number` from a copy of exactly its own bytes, so that a read past the record is
// a read past the allocation.
CallerRecord DecodeAlone(const std::uint8_t* image, std::int32_t number) {
  std::unique_ptr<unsigned char[]> record(new unsigned char[kCallerRecordSize]);
  std::memcpy(record.get(), image + static_cast<std::size_t>(number) * kCallerRecordSize,
              kCallerRecordSize);
  return DecodeCallerRecord(record.get());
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
  std::unique_ptr<unsigned char[]> whole(new unsigned char[records * kCallerRecordSize]);
  std::memcpy(whole.get(), image, records * kCallerRecordSize);

  RankList list;
  ListInit(list, num_on_top);
  RankRecords(whole.get(), records, 0, list);

  std::string bulletin = BulletinHeader();
  bool first = true;
  RankItem previous{};
  std::int32_t rows = 0;
  while (rows < num_on_top && !ListEmpty(list)) {
    RankItem item{};
    ListPop(list, item);
    Require(item.record_number >= 0 && static_cast<std::size_t>(item.record_number) < records,
            "a ranked call is a record of the file");
    const CallerRecord call = DecodeAlone(image, item.record_number);
    Require(call.seconds_online == item.seconds_online, "the ranked seconds are the record's");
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
  Require(ListEmpty(list) == (static_cast<std::size_t>(rows) == records),
          "the list is empty after the rows exactly when every call was shown");
  Require(bulletin.back() == '\x01', "the bulletin ends with its end byte");
  ListFree(list);
  return 0;
}
