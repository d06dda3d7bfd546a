// lastcall.dat read: its records decoded, the scan that ranks them, a row's record read again.

#include "host/last_callers.h"

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>

#include "platform/fatal.h"
#include "platform/keyboard_break.h"

namespace longstays {

namespace {

constexpr FailSite kOpenSite{0x0006, 0x0001};
constexpr FailSite kScanReadSite{0x0009, 0x0002};
constexpr FailSite kScanSizeSite{0x0009, 0x0003};
constexpr FailSite kScanBufferSite{0x0009, 0x0008};
constexpr FailSite kRecordNumberSite{0x0009, 0x0009};
constexpr FailSite kReadAtSite{0x0012, 0x0004};
constexpr FailSite kCloseSite{0x0014, 0x0001};

constexpr std::size_t kNameOffset = 1;
constexpr std::size_t kLocationOffset = 32;
constexpr std::size_t kDateOffset = 63;
constexpr std::size_t kLogonOffset = 72;
constexpr std::size_t kLogoffOffset = 81;
constexpr std::size_t kSecondsOffset = 166;

// The scan's buffer starts on a page, since the kernel's copy into a buffer that does not start
// on a cache line makes the whole run several times slower (bench/README.md has the figures).
constexpr std::size_t kPageSize = 4096;

std::string CountedString(const unsigned char* record, std::size_t offset, std::size_t capacity) {
  std::size_t length = record[offset];
  if (length > capacity) length = capacity;
  return std::string(reinterpret_cast<const char*>(record + offset + 1), length);
}

}  // namespace

std::int32_t DecodeSecondsOnline(const unsigned char* record) {
  const unsigned char* p = record + kSecondsOffset;
  const std::uint32_t raw =
      static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
      static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
  return static_cast<std::int32_t>(raw);  // two's complement, as C++20 defines it
}

CallerRecord DecodeCallerRecord(const unsigned char* record) {
  CallerRecord decoded;
  decoded.name = CountedString(record, kNameOffset, kNameCapacity);
  decoded.location = CountedString(record, kLocationOffset, kLocationCapacity);
  decoded.date = CountedString(record, kDateOffset, kDateCapacity);
  decoded.logon_time = CountedString(record, kLogonOffset, kTimeCapacity);
  decoded.logoff_time = CountedString(record, kLogoffOffset, kTimeCapacity);
  decoded.seconds_online = DecodeSecondsOnline(record);
  return decoded;
}

void RankRecords(const unsigned char* bytes, std::size_t count, std::int64_t first_number,
                 RankList& list) {
  // A record number is 32 bits wide; a list that would need more cannot be held.
  constexpr std::int64_t kMaxNumber = std::numeric_limits<std::int32_t>::max();
  // A scan block's items are decoded together and handed over in one insert.
  RankItem items[kRecordsPerBlock];
  for (std::size_t done = 0; done < count;) {
    const std::size_t take = count - done < kRecordsPerBlock ? count - done : kRecordsPerBlock;
    const std::int64_t first = first_number + static_cast<std::int64_t>(done);
    if (first + static_cast<std::int64_t>(take) - 1 > kMaxNumber) {
      Fatal(kCodeOutOfMemory, kRecordNumberSite);
    }
    const unsigned char* record = bytes + done * kCallerRecordSize;
    for (std::size_t i = 0; i < take; ++i, record += kCallerRecordSize) {
      items[i] = RankItem{static_cast<std::int32_t>(first + static_cast<std::int64_t>(i)),
                          DecodeSecondsOnline(record)};
    }
    ListInsertMany(list, items, take);
    done += take;
  }
}

File OpenLastCallers() {
  File file;
  if (const int code = OpenRead(FindNameIgnoringCase(kLastCallersName), file); code != 0) {
    Fatal(code, kOpenSite);
  }
  return file;
}

void CloseLastCallers(File& file) {
  if (const int code = CloseFile(file); code != 0) Fatal(code, kCloseSite);
}

void Scan(File file, RankList& list) {
  constexpr std::size_t kBlockSize = kRecordsPerBlock * kCallerRecordSize;
  static_assert(kBlockSize % kPageSize == 0);
  // From the C allocator, so that a refusal is answered here and not by an exception; one page
  // more than the block, to set the block on a page boundary (not every C runtime has
  // aligned_alloc).
  std::unique_ptr<unsigned char, decltype(&std::free)> storage(
      static_cast<unsigned char*>(std::malloc(kBlockSize + kPageSize)), &std::free);
  if (!storage) Fatal(kCodeOutOfMemory, kScanBufferSite);
  void* aligned = storage.get();
  std::size_t space = kBlockSize + kPageSize;
  auto* const block =
      static_cast<unsigned char*>(std::align(kPageSize, kBlockSize, aligned, space));

  // Other nodes append calls while the run goes on: the scan takes the calls that were there when
  // it began, and no more, so that every record it reads is whole.
  std::int64_t size = 0;
  if (const int code = FileSize(file, size); code != 0) Fatal(code, kScanSizeSite);
  const std::int64_t records = size / static_cast<std::int64_t>(kCallerRecordSize);
  if (records > 0) ListReserve(list, static_cast<std::size_t>(records));

  std::int64_t next_number = 0;
  // The break is looked at between reads rather than only at the next console message, so that
  // Ctrl-C ends a scan of any file within a read of a block.
  while (next_number < records && !BreakRequested()) {
    const std::int64_t left = records - next_number;
    const std::size_t take = left < static_cast<std::int64_t>(kRecordsPerBlock)
                                 ? static_cast<std::size_t>(left)
                                 : kRecordsPerBlock;
    std::size_t got = 0;
    if (const int code = ReadUpTo(file, block, take * kCallerRecordSize, got); code != 0) {
      Fatal(code, kScanReadSite);
    }
    const std::size_t whole = got / kCallerRecordSize;
    RankRecords(block, whole, next_number, list);
    next_number += static_cast<std::int64_t>(whole);
    // Cut short since the scan began.
    if (got != take * kCallerRecordSize) Fatal(kCodeBadInput, kScanReadSite);
  }

  if (size % static_cast<std::int64_t>(kCallerRecordSize) == 0) return;
  // A size that ends inside a record is damage, unless it was another node's append caught half
  // done (a 170-byte write grows the file a page at a time): then the record is whole by now, or
  // within a moment, and its call is left for the next run.
  const std::int64_t record_end = (records + 1) * static_cast<std::int64_t>(kCallerRecordSize);
  // A writer that the system stopped half-way through its write goes on once the scheduler turns
  // to it again, which on a busy machine can take a good part of a second; a file that ends in a
  // partial record at rest does not change at all. The looks come quickly at first, then at
  // doubling pauses, half a second in all.
  constexpr long kFirstPauseMs = 1;
  constexpr long kLastPauseMs = 256;
  for (long pause = kFirstPauseMs;; pause *= 2) {
    std::int64_t size_now = 0;
    if (const int code = FileSize(file, size_now); code != 0) Fatal(code, kScanSizeSite);
    if (size_now >= record_end) return;
    if (pause > kLastPauseMs) Fatal(kCodeBadInput, kScanReadSite);
    if (!PauseUnlessBroken(pause)) EndRunOnBreak();
  }
}

CallerRecord ReadRecordAt(File file, RankItem item) {
  unsigned char record[kCallerRecordSize];
  std::size_t got = 0;
  const std::int64_t offset =
      static_cast<std::int64_t>(item.record_number) * static_cast<std::int64_t>(kCallerRecordSize);
  if (const int code = ReadAt(file, offset, record, sizeof record, got); code != 0) {
    Fatal(code, kReadAtSite);
  }
  if (got != sizeof record) Fatal(kCodeBadInput, kReadAtSite);
  CallerRecord call = DecodeCallerRecord(record);
  // A host that keeps its last N calls moves them up in place: the number then holds another call.
  if (call.seconds_online != item.seconds_online) Fatal(kCodeBadInput, kReadAtSite);
  return call;
}

}  // namespace longstays
