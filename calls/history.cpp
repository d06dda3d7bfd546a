// Adding the host's new calls to the history: the host's file fingerprinted, the history copied
// into its replacement while each of its records is looked up, then the calls it lacks appended.

#include "calls/history.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

#include "calls/list_calls.h"
#include "host/host_files.h"
#include "host/last_callers.h"
#include "platform/file.h"
#include "platform/name.h"
#include "platform/replacement.h"
#include "platform/status.h"

namespace longstays::calls {

namespace {

// The history is read and written this many records at a time (about 1 MiB).
constexpr std::size_t kRecordsPerCopy = 6168;

// ---- The fingerprints of the host's calls --------------------------------------------------

// A record's 170 bytes hashed to 64 bits, four words at a time side by side. The words are read
// in the machine's own order: a fingerprint is only compared within one run, never stored.
std::uint64_t Word(const unsigned char* at) {
  std::uint64_t word;
  std::memcpy(&word, at, sizeof word);
  return word;
}

std::uint64_t Round(std::uint64_t lane, std::uint64_t word) {
  lane += word * 0xC2B2AE3D27D4EB4FULL;
  lane = (lane << 31) | (lane >> 33);
  return lane * 0x9E3779B185EBCA87ULL;
}

std::uint64_t Fingerprint(const unsigned char* record) {
  static_assert(kCallerRecordSize == 21 * 8 + 2);
  std::uint64_t a = 0x60EA27EEADC0B5D6ULL, b = 0xC2B2AE3D27D4EB4FULL, c = 0,
                d = 0x61C8864E7A143579ULL;
  for (std::size_t at = 0; at < 160; at += 32) {
    a = Round(a, Word(record + at));
    b = Round(b, Word(record + at + 8));
    c = Round(c, Word(record + at + 16));
    d = Round(d, Word(record + at + 24));
  }
  a = Round(a, Word(record + 160));
  b = Round(b, std::uint64_t{record[168]} | std::uint64_t{record[169]} << 8);
  std::uint64_t h = ((a << 1) | (a >> 63)) + ((b << 7) | (b >> 57)) + ((c << 12) | (c >> 52)) +
                    ((d << 18) | (d >> 46));
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDULL;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ULL;
  return h ^ (h >> 33);
}

// The host's calls by fingerprint: an open-addressed table, twice as many slots as calls, each
// the high half of a call's fingerprint and its number plus one (0 for an empty slot), so that a
// look rarely reaches the fingerprints themselves; and before it a bitmap that most of the
// history's calls, which the host's file no longer holds, miss at the cost of one bit's look.
struct HostCalls {
  std::vector<std::uint64_t> fingerprints;  // each call's, by its record number
  std::vector<std::uint64_t> slots;
  std::vector<std::uint64_t> filter;
  std::vector<unsigned char> held;  // 1: the history holds the call
  std::size_t slot_mask = 0;
  std::size_t filter_mask = 0;
};

// Where a fingerprint's slot search begins, and its bit in the filter.
std::size_t SlotOf(const HostCalls& calls, std::uint64_t fingerprint) {
  return static_cast<std::size_t>(fingerprint) & calls.slot_mask;
}

std::size_t BitOf(const HostCalls& calls, std::uint64_t fingerprint) {
  return static_cast<std::size_t>(fingerprint >> 32) & calls.filter_mask;
}

constexpr std::uint64_t kHighHalf = 0xFFFFFFFF00000000ULL;

void IndexHostCalls(HostCalls& calls) {
  std::size_t slots = 16;
  while (slots < 2 * calls.fingerprints.size()) slots *= 2;
  calls.slots.assign(slots, 0);
  calls.slot_mask = slots - 1;
  // Eight bits a call keep the filter's false hits near one in ten.
  calls.filter.assign(slots * 4 / 64, 0);
  calls.filter_mask = slots * 4 - 1;
  calls.held.assign(calls.fingerprints.size(), 0);
  for (std::size_t i = 0; i < calls.fingerprints.size(); ++i) {
    const std::uint64_t fingerprint = calls.fingerprints[i];
    std::size_t slot = SlotOf(calls, fingerprint);
    while (calls.slots[slot] != 0) slot = (slot + 1) & calls.slot_mask;
    calls.slots[slot] = (fingerprint & kHighHalf) | (i + 1);
    const std::size_t bit = BitOf(calls, fingerprint);
    calls.filter[bit / 64] |= std::uint64_t{1} << (bit % 64);
  }
}

// The host's records read again to compare bytes with, in blocks when the matches run in the
// file's order (as they do where the history ends with the host's oldest calls), else one alone.
struct HostReads {
  File file;
  std::vector<unsigned char> block;
  std::int64_t first = 0;
  std::int64_t count = 0;
  std::int64_t last_asked = -2;
};

// The bytes of host record `number`, or null when they cannot be read (`code` then says why).
const unsigned char* HostRecord(HostReads& reads, std::int64_t number, std::int64_t records,
                                int& code) {
  if (number < reads.first || number >= reads.first + reads.count) {
    const std::int64_t count = number == reads.last_asked + 1
                                   ? std::min<std::int64_t>(kRecordsPerBlock, records - number)
                                   : 1;
    const std::size_t size = static_cast<std::size_t>(count) * kCallerRecordSize;
    std::size_t got = 0;
    code = ReadAt(reads.file, number * static_cast<std::int64_t>(kCallerRecordSize),
                  reads.block.data(), size, got);
    if (code == 0 && got != size) code = kCodeBadInput;
    if (code != 0) return nullptr;
    reads.first = number;
    reads.count = count;
  }
  reads.last_asked = number;
  return reads.block.data() + static_cast<std::size_t>(number - reads.first) * kCallerRecordSize;
}

// Marks the host's calls that are the history's `record`, of fingerprint `fingerprint`. Fails with
// a read's code.
int MarkHeld(HostCalls& calls, HostReads& reads, std::int64_t records, const unsigned char* record,
             std::uint64_t fingerprint) {
  for (std::size_t slot = SlotOf(calls, fingerprint); calls.slots[slot] != 0;
       slot = (slot + 1) & calls.slot_mask) {
    if ((calls.slots[slot] & kHighHalf) != (fingerprint & kHighHalf)) continue;
    const auto number = static_cast<std::size_t>((calls.slots[slot] & ~kHighHalf) - 1);
    if (calls.fingerprints[number] != fingerprint || calls.held[number] != 0) continue;
    int code = 0;
    const unsigned char* bytes =
        HostRecord(reads, static_cast<std::int64_t>(number), records, code);
    if (bytes == nullptr) return code;
    if (std::memcmp(bytes, record, kCallerRecordSize) == 0) calls.held[number] = 1;
  }
  return 0;
}

// Marks the host's calls that the history's `count` records at `records` are. The records are
// taken a copy's worth at a time, in three passes, so that the look-ups of many wait for memory
// at once: the fingerprints, each asking ahead for its bit of the filter; the filter's hits, each
// asking ahead for its slot; the slots. `fingerprints` and `hits` have room for `count`.
int MarkHeldAmong(HostCalls& calls, HostReads& reads, std::int64_t host_records,
                  const unsigned char* records, std::size_t count, std::uint64_t* fingerprints,
                  std::uint32_t* hits) {
  for (std::size_t i = 0; i < count; ++i) {
    fingerprints[i] = Fingerprint(records + i * kCallerRecordSize);
    __builtin_prefetch(&calls.filter[BitOf(calls, fingerprints[i]) / 64]);
  }
  std::size_t hit_count = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t bit = BitOf(calls, fingerprints[i]);
    if ((calls.filter[bit / 64] >> (bit % 64) & 1) == 0) continue;
    hits[hit_count++] = static_cast<std::uint32_t>(i);
    __builtin_prefetch(&calls.slots[SlotOf(calls, fingerprints[i])]);
  }
  for (std::size_t h = 0; h < hit_count; ++h) {
    const std::size_t i = hits[h];
    if (const int code =
            MarkHeld(calls, reads, host_records, records + i * kCallerRecordSize, fingerprints[i]);
        code != 0) {
      return code;
    }
  }
  return 0;
}

// ---- The replacement ------------------------------------------------------------------------

// The history `name` replaced by the new file that `fill` writes (`fill(file, target)`, given the
// open new file and the name of the history it replaces, returning a code), as the workbook is
// replaced: the name followed as the bulletin's, then the new file beside it takes its name, or
// nothing is changed. The lock is held from before `fill` reads the history to after the commit.
// `refused` tells a code that says the name is not a history's.
template <typename Fill>
int ReplaceHistory(const std::string& name, const HostFiles& host, File listed, Fill fill,
                   std::string& refused) {
  // Judged by the rule of every output, the open file being read as the input, whatever its
  // name says now.
  HostFiles judged = host;
  judged.input = PlaceOfOpenFile(listed);
  // Where the open file's folder cannot be told (no /proc), the name the input was found by.
  if (judged.input.folder.empty()) {
    judged.input.folder = host.input.folder;
    judged.input.name = host.input.name;
  }
  Replacement replacement;
  if (const int code =
          ResolveReplacedFile(name, judged, "the file being listed", replacement, refused);
      code != 0) {
    return code;
  }
  File lock;
  File file;
  int code = OpenLocked(replacement.target + ".lock", lock);
  if (code == 0) code = BeginReplacement(replacement.target, file, replacement);
  if (code == 0) code = fill(file, replacement.target);
  if (code == 0) code = CommitReplacement(file, replacement);
  if (code != 0) AbandonReplacement(file, replacement);
  if (lock.handle >= 0) CloseFile(lock);
  return code;
}

// What failed first, for the message.
struct Fault {
  std::string file;
  std::string reason;
};

// Notes a failure of `file` for `reason` unless one is noted already; the code to go on with.
int Failed(Fault& fault, const std::string& file, std::string reason) {
  if (fault.reason.empty()) fault = {file, std::move(reason)};
  return kCodeBadInput;
}

// Every call of the host's file `path`, open as `blocks`, fingerprinted in one pass of its
// blocks, and the fingerprints indexed.
int FingerprintHostCalls(const std::string& path, CallBlocks& blocks, HostCalls& calls,
                         Fault& fault) {
  try {
    if (blocks.records >= std::numeric_limits<std::uint32_t>::max()) {
      return Failed(fault, path, "more calls than a history's run can count");
    }
    calls.fingerprints.reserve(static_cast<std::size_t>(blocks.records));
    for (std::size_t count = 1; count > 0;) {
      const Failure failure = ReadCallBlock(blocks, count);
      if (failure.code == kCodeBadInput) {
        return Failed(fault, path, "it was cut short while it was read");
      }
      if (failure) return Failed(fault, path, FailureReason(failure.code, path));
      for (std::size_t i = 0; i < count; ++i) {
        calls.fingerprints.push_back(Fingerprint(blocks.block + i * kCallerRecordSize));
      }
    }
    if (const Failure failure = CheckLastRecord(blocks, false); failure) {
      return Failed(fault, path,
                    failure.code == kCodeBadInput ? "it is damaged: it ends in a partial record"
                                                  : FailureReason(failure.code, path));
    }
    IndexHostCalls(calls);
  } catch (const std::bad_alloc&) {
    return Failed(fault, path, FailureReason(kCodeOutOfMemory, path));
  }
  return 0;
}

// The room a merge works in: a copy's worth of the history's records with their fingerprints
// and the filter's hits, and a block of the host's calls read again.
struct MergeRoom {
  std::vector<unsigned char> buffer;
  std::vector<std::uint64_t> fingerprints;  // of the history's records in `buffer`
  std::vector<std::uint32_t> hits;          // those the filter lets through
  HostReads reads;
};

int MakeMergeRoom(const std::string& path, File file, MergeRoom& room, Fault& fault) {
  room.reads.file = file;
  try {
    room.buffer.resize(kRecordsPerCopy * kCallerRecordSize);
    room.fingerprints.resize(kRecordsPerCopy);
    room.hits.resize(kRecordsPerCopy);
    room.reads.block.resize(kRecordsPerBlock * kCallerRecordSize);
  } catch (const std::bad_alloc&) {
    return Failed(fault, path, FailureReason(kCodeOutOfMemory, path));
  }
  return 0;
}

// What one merge reads and writes: the host's file `path` (open as `file`, its calls in
// `calls`), the history named `history` on the command line, which is `target` where the name
// led, and the new history `out`.
struct Merge {
  const std::string& path;
  File file;
  const std::string& history;
  const std::string& target;
  File out;
};

// The history as it was, copied into the new one, each of its calls marked among the host's.
int CopyOldHistory(const Merge& merge, HostCalls& calls, MergeRoom& room, Fault& fault) {
  if (KindOfPath(merge.target) != FileKind::kRegular) return 0;
  File old;
  if (const int opened = OpenRead(merge.target, old); opened != 0) {
    return Failed(fault, merge.history, FailureReason(opened, merge.target));
  }
  const auto records = static_cast<std::int64_t>(calls.fingerprints.size());
  int code = 0;
  for (std::size_t got = room.buffer.size(); code == 0 && got == room.buffer.size();) {
    code = ReadUpTo(old, room.buffer.data(), room.buffer.size(), got);
    if (code != 0) {
      Failed(fault, merge.history, FailureReason(code, merge.target));
    } else if (got % kCallerRecordSize != 0) {
      code = Failed(fault, merge.history, "it is damaged: it ends in a partial record");
    }
    if (code == 0) {
      code = MarkHeldAmong(calls, room.reads, records, room.buffer.data(), got / kCallerRecordSize,
                           room.fingerprints.data(), room.hits.data());
      if (code != 0) Failed(fault, merge.path, FailureReason(code, merge.path));
    }
    if (code == 0) {
      code = WriteAll(merge.out, room.buffer.data(), got);
      if (code != 0) Failed(fault, merge.history, FailureReason(code, merge.target));
    }
  }
  if (const int closed = CloseFile(old); code == 0 && closed != 0) {
    code = Failed(fault, merge.history, FailureReason(closed, merge.target));
  }
  return code;
}

// The host's file read again in its order: the calls the history lacks go to its end, and a call
// that is not what was fingerprinted tells a file rewritten meanwhile.
int AppendNewCalls(const Merge& merge, const HostCalls& calls, MergeRoom& room, Fault& fault) {
  const auto records = static_cast<std::int64_t>(calls.fingerprints.size());
  std::size_t used = 0;
  for (std::int64_t number = 0; number < records;) {
    const std::int64_t count = std::min<std::int64_t>(kRecordsPerBlock, records - number);
    const std::size_t size = static_cast<std::size_t>(count) * kCallerRecordSize;
    std::size_t got = 0;
    const int read = ReadAt(merge.file, number * static_cast<std::int64_t>(kCallerRecordSize),
                            room.reads.block.data(), size, got);
    if (read == 0 && got != size) {
      return Failed(fault, merge.path, "it was cut short while it was read");
    }
    if (read != 0) return Failed(fault, merge.path, FailureReason(read, merge.path));
    for (std::int64_t i = 0; i < count; ++i, ++number) {
      const unsigned char* record =
          room.reads.block.data() + static_cast<std::size_t>(i) * kCallerRecordSize;
      if (Fingerprint(record) != calls.fingerprints[static_cast<std::size_t>(number)]) {
        return Failed(fault, merge.path,
                      "it was rewritten while it was read (record " + std::to_string(number) + ")");
      }
      if (calls.held[static_cast<std::size_t>(number)] != 0) continue;
      if (used + kCallerRecordSize > room.buffer.size()) {
        if (const int written = WriteAll(merge.out, room.buffer.data(), used); written != 0) {
          return Failed(fault, merge.history, FailureReason(written, merge.target));
        }
        used = 0;
      }
      std::memcpy(room.buffer.data() + used, record, kCallerRecordSize);
      used += kCallerRecordSize;
    }
  }
  if (const int written = WriteAll(merge.out, room.buffer.data(), used); written != 0) {
    return Failed(fault, merge.history, FailureReason(written, merge.target));
  }
  return 0;
}

}  // namespace

int AddToHistory(const std::string& path, const std::string& history, const HostFiles& host,
                 std::FILE* err) {
  Fault fault;
  HostCalls calls;
  File file;
  int code = OpenRead(path, file);
  if (code != 0) Failed(fault, path, FailureReason(code, path));
  CallBlocks blocks;
  if (code == 0) {
    if (const Failure failure = BeginCallBlocks(file, blocks); failure) {
      code = Failed(fault, path, FailureReason(failure.code, path));
    }
  }
  if (code == 0) code = FingerprintHostCalls(path, blocks, calls, fault);
  MergeRoom room;
  if (code == 0) code = MakeMergeRoom(path, file, room, fault);
  // The history copied into its replacement, each of its calls looked up among the host's, then
  // the host's calls it does not hold appended.
  const auto fill = [&](File out, const std::string& target) {
    const Merge merge{path, file, history, target, out};
    const int copied = CopyOldHistory(merge, calls, room, fault);
    return copied != 0 ? copied : AppendNewCalls(merge, calls, room, fault);
  };
  if (code == 0) {
    std::string refused;
    code = ReplaceHistory(history, host, file, fill, refused);
    if (code != 0) {
      Failed(fault, history, refused.empty() ? FailureReason(code, history) : refused);
    }
  }
  EndCallBlocks(blocks);
  if (file.handle >= 0) {
    if (const int closed = CloseFile(file); code == 0 && closed != 0) {
      Failed(fault, path, FailureReason(closed, path));
    }
  }
  if (fault.reason.empty()) return 0;
  const std::string line = "longstays-calls: cannot add to " + history + ": " +
                           (fault.file == history ? "" : fault.file + ": ") + fault.reason + "\n";
  std::fwrite(line.data(), 1, line.size(), err);
  return 1;
}

}  // namespace longstays::calls
