// lastcall.dat read: its records decoded, the scan that ranks them, a row's record read again.

#include "host/last_callers.h"

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>

#include "platform/keyboard_break.h"
#include "platform/status.h"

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

std::string_view CountedString(const unsigned char* record, std::size_t offset,
                               std::size_t capacity) {
  std::size_t length = record[offset];
  if (length > capacity) length = capacity;
  return std::string_view(reinterpret_cast<const char*>(record + offset + 1), length);
}

// The text fields lie before the record's seconds.
static_assert(kLogoffOffset + 1 + kTimeCapacity <= kSecondsOffset);

}  // namespace

std::int32_t DecodeSecondsOnline(const unsigned char* record) {
  const unsigned char* p = record + kSecondsOffset;
  const std::uint32_t raw =
      static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
      static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
  return static_cast<std::int32_t>(raw);  // two's complement, as C++20 defines it
}

CallerRecordView ViewCallerRecord(const unsigned char* record) {
  return {CountedString(record, kNameOffset, kNameCapacity),
          CountedString(record, kLocationOffset, kLocationCapacity),
          CountedString(record, kDateOffset, kDateCapacity),
          CountedString(record, kLogonOffset, kTimeCapacity),
          CountedString(record, kLogoffOffset, kTimeCapacity),
          DecodeSecondsOnline(record)};
}

bool SameCall(const CallerRecordView& a, const CallerRecordView& b) {
  return a.seconds_online == b.seconds_online && a.name == b.name && a.location == b.location &&
         a.date == b.date && a.logon_time == b.logon_time && a.logoff_time == b.logoff_time;
}

CallerRecord DecodeCallerRecord(const unsigned char* record) {
  const CallerRecordView view = ViewCallerRecord(record);
  CallerRecord decoded;
  decoded.name = std::string(view.name);
  decoded.location = std::string(view.location);
  decoded.date = std::string(view.date);
  decoded.logon_time = std::string(view.logon_time);
  decoded.logoff_time = std::string(view.logoff_time);
  decoded.seconds_online = view.seconds_online;
  return decoded;
}

Failure RankRecords(const unsigned char* bytes, std::size_t count, std::int64_t first_number,
                    RankList& list) {
  // A record number is 32 bits wide; a list that would need more cannot be held.
  constexpr std::int64_t kMaxNumber = std::numeric_limits<std::int32_t>::max();
  // A scan block's items are decoded together and handed over in one insert.
  RankItem items[kRecordsPerBlock];
  for (std::size_t done = 0; done < count;) {
    const std::size_t take = count - done < kRecordsPerBlock ? count - done : kRecordsPerBlock;
    const std::int64_t first = first_number + static_cast<std::int64_t>(done);
    if (first + static_cast<std::int64_t>(take) - 1 > kMaxNumber) {
      return {kCodeOutOfMemory, kRecordNumberSite};
    }
    const unsigned char* record = bytes + done * kCallerRecordSize;
    for (std::size_t i = 0; i < take; ++i, record += kCallerRecordSize) {
      items[i] = RankItem{static_cast<std::int32_t>(first + static_cast<std::int64_t>(i)),
                          DecodeSecondsOnline(record)};
    }
    if (const Failure failure = ListInsertMany(list, items, take)) return failure;
    done += take;
  }
  return {};
}

Failure OpenLastCallers(File& file) {
  if (const int code = OpenRead(FindNameIgnoringCase(kLastCallersName), file); code != 0) {
    return {code, kOpenSite};
  }
  return {};
}

Failure CloseLastCallers(File& file) {
  if (const int code = CloseFile(file); code != 0) return {code, kCloseSite};
  return {};
}

Failure BeginCallBlocks(File file, CallBlocks& blocks) {
  constexpr std::size_t kBlockSize = kRecordsPerBlock * kCallerRecordSize;
  static_assert(kBlockSize % kPageSize == 0);
  blocks = CallBlocks{};
  blocks.file = file;
  // Other nodes append calls while the run goes on: the read takes the calls that were there when
  // it began, and no more, so that every record it reads is whole.
  if (const int code = FileSize(file, blocks.size); code != 0) return {code, kScanSizeSite};
  blocks.records = blocks.size / static_cast<std::int64_t>(kCallerRecordSize);
  // Room for a block, or for the whole file where it holds less. From the C allocator, so that a
  // refusal is answered here and not by an exception; one page more, to set the block on a page
  // boundary (not every C runtime has aligned_alloc).
  const std::size_t room = blocks.records < static_cast<std::int64_t>(kRecordsPerBlock)
                               ? static_cast<std::size_t>(blocks.records) * kCallerRecordSize
                               : kBlockSize;
  blocks.storage = std::malloc(room + kPageSize);
  if (blocks.storage == nullptr) return {kCodeOutOfMemory, kScanBufferSite};
  void* aligned = blocks.storage;
  std::size_t space = room + kPageSize;
  blocks.block = static_cast<unsigned char*>(std::align(kPageSize, room, aligned, space));
  return {};
}

Failure ReadCallBlock(CallBlocks& blocks, std::size_t& count) {
  count = 0;
  const std::int64_t left = blocks.records - blocks.next;
  if (left <= 0) return {};
  const std::size_t take = left < static_cast<std::int64_t>(kRecordsPerBlock)
                               ? static_cast<std::size_t>(left)
                               : kRecordsPerBlock;
  std::size_t got = 0;
  if (const int code = ReadUpTo(blocks.file, blocks.block, take * kCallerRecordSize, got);
      code != 0) {
    return {code, kScanReadSite};
  }
  count = got / kCallerRecordSize;
  blocks.first = blocks.next;
  blocks.next += static_cast<std::int64_t>(count);
  // Cut short since the read began.
  if (got != take * kCallerRecordSize) {
    return {kCodeBadInput, kScanReadSite};
  }
  return {};
}

Failure CheckLastRecord(const CallBlocks& blocks, bool wait) {
  if (blocks.size % static_cast<std::int64_t>(kCallerRecordSize) == 0) return {};
  // A size that ends inside a record is damage, unless it was another node's append caught half
  // done (a 170-byte write grows the file a page at a time): then the record is whole by now, or
  // within a moment, and its call is left for the next run.
  const std::int64_t record_end =
      (blocks.records + 1) * static_cast<std::int64_t>(kCallerRecordSize);
  // A writer that the system stopped half-way through its write goes on once the scheduler turns
  // to it again, which on a busy machine can take a good part of a second; a file that ends in a
  // partial record at rest does not change at all. The looks come quickly at first, then at
  // doubling pauses, half a second in all.
  constexpr long kFirstPauseMs = 1;
  constexpr long kLastPauseMs = 256;
  for (long pause = kFirstPauseMs;; pause *= 2) {
    std::int64_t size_now = 0;
    if (const int code = FileSize(blocks.file, size_now); code != 0) return {code, kScanSizeSite};
    if (size_now >= record_end) return {};
    if (!wait || pause > kLastPauseMs) return {kCodeBadInput, kScanReadSite};
    // A break in the wait ends the run as the break does.
    if (!PauseUnlessBroken(pause)) return {kCodeBreak, kScanReadSite};
  }
}

void EndCallBlocks(CallBlocks& blocks) {
  std::free(blocks.storage);
  blocks.storage = nullptr;
  blocks.block = nullptr;
}

Failure Scan(File file, RankList& list) {
  CallBlocks blocks;
  Failure failure = BeginCallBlocks(file, blocks);
  if (!failure && blocks.records > 0) ListReserve(list, static_cast<std::size_t>(blocks.records));
  // The break is looked at between reads rather than only at the next console message, so that
  // Ctrl-C ends a scan of any file within a read of a block.
  while (!failure && blocks.next < blocks.records && !BreakRequested()) {
    std::size_t count = 0;
    const Failure read = ReadCallBlock(blocks, count);
    // The whole records of a block that was cut short are ranked before the run ends.
    failure = RankRecords(blocks.block, count, blocks.first, list);
    if (!failure) failure = read;
  }
  if (!failure) failure = CheckLastRecord(blocks, true);
  EndCallBlocks(blocks);
  return failure;
}

Failure ReadRecordBytesAt(File file, std::int64_t number, unsigned char* record) {
  std::size_t got = 0;
  const std::int64_t offset = number * static_cast<std::int64_t>(kCallerRecordSize);
  if (const int code = ReadAt(file, offset, record, kCallerRecordSize, got); code != 0) {
    return {code, kReadAtSite};
  }
  if (got != kCallerRecordSize) return {kCodeBadInput, kReadAtSite};
  return {};
}

Failure ReadRecordAt(File file, RankItem item, CallerRecord& call) {
  unsigned char record[kCallerRecordSize];
  if (const Failure failure = ReadRecordBytesAt(file, item.record_number, record)) return failure;
  call = DecodeCallerRecord(record);
  // A host that keeps its last N calls moves them up in place: the number then holds another call.
  if (call.seconds_online != item.seconds_online) return {kCodeBadInput, kReadAtSite};
  return {};
}

}  // namespace longstays
