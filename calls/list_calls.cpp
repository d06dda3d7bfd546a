// Reading lastcall.dat for a listing: in the file's order block by block, ranked, by caller, as
// the kept records themselves, or into a workbook.

#include "calls/list_calls.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

#include "calls/listing.h"
#include "calls/selection.h"
#include "calls/workbook.h"
#include "host/last_callers.h"
#include "platform/file.h"
#include "platform/status.h"
#include "ranking/rank_list.h"
#include "text/ascii_case.h"
#include "text/failure_words.h"

namespace longstays::calls {

namespace {

// The output gathers this much before it is written, and is written at the end of every block
// too, so that what a block listed is out before the block is looked at again.
constexpr std::size_t kOutputBytes = std::size_t{1} << 20;
static_assert(kOutputBytes >= 2 * kMaxLineBytes && kOutputBytes >= kCallerRecordSize);

// The least memory a ranked listing's window of calls takes (ListRanked).
constexpr std::size_t kMinimumWindowBytes = std::size_t{1} << 20;

struct Listing {
  const std::string& path;
  const CallsCommand& command;
  std::FILE* out;
  ListingLayout layout;
  char* buffer = nullptr;  // kOutputBytes: the output not written yet
  std::size_t used = 0;
  bool began = false;             // the head is out: a JSON array must be closed
  bool any = false;               // a line was listed
  bool write_failed = false;      // the output takes no more
  std::string message;            // the first failure, said once the output is whole
  Workbook* workbook = nullptr;   // the workbook form's, which takes the calls instead of the lines
  Selection selection;            // the calls kept
  std::int64_t unread_dates = 0;  // calls left out of the window: their date cannot be read
  std::int64_t first_unread = 0;  // the first of them, by its record number
  bool reader_gone = false;       // the output's reader went away (a closed pipe)
};

int Fail(Listing& listing, std::string message) {
  if (listing.message.empty()) listing.message = std::move(message);
  return 1;
}

}  // namespace

bool ReaderGone(int error) {
#ifdef _WIN32
  // The C library gives a write to a pipe that is being closed (ERROR_NO_DATA) as EINVAL, and
  // the system's own error is gone by then: a pipe is what says it. Asked once, at the first
  // failed write, as the system may call the pipe no pipe once its reader is gone.
  static const bool pipe = GetFileType(GetStdHandle(STD_OUTPUT_HANDLE)) == FILE_TYPE_PIPE;
  return error == EPIPE || (error == EINVAL && pipe);
#else
  return error == EPIPE;
#endif
}

std::string FailureReason(int code, const std::string& path) {
  // Refused for what the file is rather than for its permissions: say which.
  if (code == kCodeAccessDenied) {
    switch (KindOfPath(path)) {
      case FileKind::kFolder:
        return "it is a folder";
      case FileKind::kOther:
        return "not a regular file (a FIFO, device or socket is never read)";
      case FileKind::kAbsent:
      case FileKind::kRegular:
        break;
    }
  }
  return FailureWords(code);
}

namespace {

int ReadFailure(Listing& listing, int code) {
  return Fail(listing, "cannot read " + listing.path + ": " + FailureReason(code, listing.path));
}

int CutShort(Listing& listing) {
  return Fail(listing, "cannot read " + listing.path + ": it was cut short while it was read");
}

int Rewritten(Listing& listing, std::int64_t record_number, std::string_view what) {
  return Fail(listing, "cannot read " + listing.path +
                           ": it was rewritten while it was read (record " +
                           std::to_string(record_number) + " no longer holds the call " +
                           std::string(what) + ")");
}

// A record that could not be read whole again: the file was cut short, or rewritten shorter.
int ReadAgainFailed(Listing& listing, const CallBlocks& blocks, int code,
                    std::int64_t record_number, std::string_view what) {
  if (code != kCodeBadInput) return ReadFailure(listing, code);
  const std::int64_t end = (record_number + 1) * static_cast<std::int64_t>(kCallerRecordSize);
  std::int64_t size_now = 0;
  if (FileSize(blocks.file, size_now) == 0 && size_now < end) return CutShort(listing);
  return Rewritten(listing, record_number, what);
}

int WorkbookFailure(Listing& listing) {
  const Workbook& workbook = *listing.workbook;
  return Fail(listing, "cannot write " + workbook.target + ": " +
                           (workbook.code != 0 ? FailureReason(workbook.code, workbook.target)
                                               : workbook.error));
}

// Writes what the buffer holds. False once the output takes no more, the failure noted.
bool Flush(Listing& listing) {
  if (listing.write_failed) return false;
  const bool written = std::fwrite(listing.buffer, 1, listing.used, listing.out) == listing.used;
  listing.used = 0;
  if (written) return true;
  listing.write_failed = true;
  const int error = errno;
  // A reader that went away (head, a pager quit) took what it wanted: the listing ends quietly.
  if (ReaderGone(error)) {
    listing.reader_gone = true;
    return false;
  }
  Fail(listing, std::string("cannot write the listing: ") + std::strerror(error));
  return false;
}

// Room in the buffer for `size` bytes more, the buffer written first when it has not.
bool Room(Listing& listing, std::size_t size) {
  return listing.used + size <= kOutputBytes || Flush(listing);
}

bool Append(Listing& listing, std::string_view text) {
  for (std::size_t done = 0; done < text.size();) {
    if (listing.used == kOutputBytes && !Flush(listing)) return false;
    const std::size_t take = std::min(text.size() - done, kOutputBytes - listing.used);
    std::memcpy(listing.buffer + listing.used, text.data() + done, take);
    listing.used += take;
    done += take;
  }
  return true;
}

bool AddLine(Listing& listing, std::int64_t record_number, const CallerRecordView& call) {
  if (listing.workbook != nullptr) {
    if (!AddWorkbookRow(*listing.workbook, record_number, call)) {
      WorkbookFailure(listing);
      return false;
    }
    listing.any = true;
    return true;
  }
  if (!Room(listing, kMaxLineBytes)) return false;
  char* const at = listing.buffer + listing.used;
  listing.used += static_cast<std::size_t>(
      WriteListingLine(at, listing.layout, record_number, call, !listing.any) - at);
  listing.any = true;
  return true;
}

// A call left out: of a caller of --exclude (names the same but for the case of ASCII letters are
// one caller, as the host compares them), or outside the window of days. A call whose date cannot
// be read is left out of a window, and counted to be said at the end.
bool LeftOut(Listing& listing, const CallerRecordView& call, std::int64_t number) {
  switch (Keeps(listing.selection, call)) {
    case Kept::kKept:
      return false;
    case Kept::kLeftOut:
      return true;
    case Kept::kDateUnread:
      if (listing.unread_dates++ == 0) listing.first_unread = number;
      return true;
  }
  return true;
}

// Reads the file's records in blocks through the run's own reader, handing each block's records
// to `take` (the block, how many, the first one's number; false ends the listing, its failure
// noted) and writing what they listed after each block. Returns 0, or 1 with the failure noted.
template <typename Take>
int ReadBlocks(Listing& listing, CallBlocks& blocks, Take take) {
  for (std::size_t count = 1; count > 0;) {
    const Failure failure = ReadCallBlock(blocks, count);
    // The whole records of a file cut short are listed first; a failed read lists nothing more.
    if (failure && failure.code != kCodeBadInput) return ReadFailure(listing, failure.code);
    if (!take(blocks.block, count, blocks.first)) return 1;
    if (!Flush(listing)) return 1;
    if (failure) return CutShort(listing);
  }
  return 0;
}

// Whether record `number` still holds the call `listed` (its bytes as the block read them).
int CheckStillThere(Listing& listing, const CallBlocks& blocks, std::int64_t number,
                    const unsigned char* listed) {
  unsigned char record[kCallerRecordSize];
  if (const Failure failure = ReadRecordBytesAt(blocks.file, number, record)) {
    return ReadAgainFailed(listing, blocks, failure.code, number, "listed");
  }
  if (!SameCall(ViewCallerRecord(record), ViewCallerRecord(listed))) {
    return Rewritten(listing, number, "listed");
  }
  return 0;
}

// In the file's order: each block's lines (or its kept records' bytes) are written, and then the
// block's first and last records read again. A host that moves its calls up in place while the
// output is held (a pager) changes them, so the listing never skips or repeats a call unsaid.
int ListInFileOrder(Listing& listing, CallBlocks& blocks) {
  return ReadBlocks(
      listing, blocks, [&](const unsigned char* block, std::size_t count, std::int64_t first) {
        for (std::size_t i = 0; i < count; ++i) {
          const unsigned char* record = block + i * kCallerRecordSize;
          const CallerRecordView call = ViewCallerRecord(record);
          const std::int64_t number = first + static_cast<std::int64_t>(i);
          if (LeftOut(listing, call, number)) continue;
          if (listing.command.records) {
            if (!Append(listing, std::string_view(reinterpret_cast<const char*>(record),
                                                  kCallerRecordSize))) {
              return false;
            }
          } else if (!AddLine(listing, number, call)) {
            return false;
          }
        }
        if (count == 0) return true;
        // Written out before the records are read again, which is where a reader holds it.
        if (!Flush(listing)) return false;
        const std::int64_t last = first + static_cast<std::int64_t>(count) - 1;
        return CheckStillThere(listing, blocks, first, block) == 0 &&
               CheckStillThere(listing, blocks, last, block + (count - 1) * kCallerRecordSize) == 0;
      });
}

// A ranked listing reads its records again in windows of calls, each window's records in the
// file's order, block by block: every block's copy costs about what the file's read costs, so a
// window holds as many calls' texts as fit in as much memory as the ranking's keys take.
struct Window {
  const RankItem* items = nullptr;  // the window's calls, in ranked order
  std::size_t size = 0;
  std::uint32_t* order = nullptr;  // the window's places, sorted by block
  std::uint32_t* at = nullptr;     // each place's texts in `texts`, or kNotKept
  unsigned char* texts = nullptr;  // the texts as counted strings, one after another
  std::size_t texts_capacity = 0;
  std::vector<std::uint32_t>* per_block = nullptr;
};

// A call whose texts found no room is read again on its own when its line is written.
constexpr std::uint32_t kNotKept = std::numeric_limits<std::uint32_t>::max();

// The texts of a record as five counted strings: the bytes that a line shows.
std::size_t TextsSize(const CallerRecordView& call) {
  return 5 + call.name.size() + call.location.size() + call.date.size() + call.logon_time.size() +
         call.logoff_time.size();
}

unsigned char* PutCounted(unsigned char* at, std::string_view text) {
  *at++ = static_cast<unsigned char>(text.size());
  std::memcpy(at, text.data(), text.size());
  return at + text.size();
}

const unsigned char* TakeCounted(const unsigned char* at, std::string_view& text) {
  text = std::string_view(reinterpret_cast<const char*>(at + 1), *at);
  return at + 1 + *at;
}

// Reads the records of `window` again, block by block in the file's order, each checked against
// the seconds it was ranked by and its texts kept while there is room.
int ReadWindow(Listing& listing, CallBlocks& blocks, Window& window) {
  std::vector<std::uint32_t>& per_block = *window.per_block;
  std::fill(per_block.begin(), per_block.end(), 0);
  const auto block_of = [](RankItem item) {
    return static_cast<std::size_t>(item.record_number) / kRecordsPerBlock;
  };
  for (std::size_t i = 0; i < window.size; ++i) ++per_block[block_of(window.items[i]) + 1];
  for (std::size_t b = 1; b < per_block.size(); ++b) per_block[b] += per_block[b - 1];
  for (std::size_t i = 0; i < window.size; ++i) {
    window.order[per_block[block_of(window.items[i])]++] = static_cast<std::uint32_t>(i);
  }
  // per_block[b] is now where block b's places end, and per_block[b - 1] where they begin.
  std::size_t texts_used = 0;
  std::size_t begin = 0;
  for (std::size_t b = 0; b + 1 < per_block.size(); begin = per_block[b++]) {
    const std::size_t end = per_block[b];
    if (begin == end) continue;
    std::int64_t low = std::numeric_limits<std::int64_t>::max();
    std::int64_t high = 0;
    for (std::size_t k = begin; k < end; ++k) {
      low = std::min<std::int64_t>(low, window.items[window.order[k]].record_number);
      high = std::max<std::int64_t>(high, window.items[window.order[k]].record_number);
    }
    const std::int64_t record_size = static_cast<std::int64_t>(kCallerRecordSize);
    const std::size_t span = static_cast<std::size_t>(high - low + 1) * kCallerRecordSize;
    std::size_t got = 0;
    const int code = ReadAt(blocks.file, low * record_size, blocks.block, span, got);
    for (std::size_t k = begin; k < end; ++k) {
      const std::uint32_t place = window.order[k];
      const RankItem item = window.items[place];
      const std::size_t at = static_cast<std::size_t>(item.record_number - low) * kCallerRecordSize;
      if (code != 0 || got < at + kCallerRecordSize) {
        return ReadAgainFailed(listing, blocks, code != 0 ? code : kCodeBadInput,
                               item.record_number, "ranked");
      }
      // A host that keeps its last N calls moves them up in place: the number then holds another
      // call than the one ranked there.
      const CallerRecordView call = ViewCallerRecord(blocks.block + at);
      if (call.seconds_online != item.seconds_online) {
        return Rewritten(listing, item.record_number, "ranked");
      }
      if (texts_used + TextsSize(call) > window.texts_capacity) {
        window.at[place] = kNotKept;
        continue;
      }
      window.at[place] = static_cast<std::uint32_t>(texts_used);
      unsigned char* put = window.texts + texts_used;
      for (const std::string_view text :
           {call.name, call.location, call.date, call.logon_time, call.logoff_time}) {
        put = PutCounted(put, text);
      }
      texts_used = static_cast<std::size_t>(put - window.texts);
    }
  }
  return 0;
}

// The ranked call at `place` of the window, from its kept texts or else read again.
int WindowCall(Listing& listing, const CallBlocks& blocks, const Window& window, std::size_t place,
               unsigned char* record, CallerRecordView& call) {
  const RankItem item = window.items[place];
  if (window.at[place] != kNotKept) {
    const unsigned char* at = window.texts + window.at[place];
    at = TakeCounted(at, call.name);
    at = TakeCounted(at, call.location);
    at = TakeCounted(at, call.date);
    at = TakeCounted(at, call.logon_time);
    TakeCounted(at, call.logoff_time);
    call.seconds_online = item.seconds_online;
    return 0;
  }
  if (const Failure failure = ReadRecordBytesAt(blocks.file, item.record_number, record)) {
    return ReadAgainFailed(listing, blocks, failure.code, item.record_number, "ranked");
  }
  call = ViewCallerRecord(record);
  if (call.seconds_online != item.seconds_online) {
    return Rewritten(listing, item.record_number, "ranked");
  }
  return 0;
}

// RanksBefore's order as one number, the least first.
std::uint64_t AscendingKey(RankItem item) { return ~RankKey(item); }

// Sorts `items` in the bulletin's order by their keys a byte at a time, from the lowest (a sort by
// comparison spends most of its time on branches it mispredicts), in a second array of the same
// size, released before the windows take their memory. Without it, a sort by comparison.
void SortRanked(std::vector<RankItem>& items) {
  const std::size_t n = items.size();
  auto* const spare = static_cast<RankItem*>(n > 0 ? std::malloc(n * sizeof(RankItem)) : nullptr);
  if (spare == nullptr) {
    std::sort(items.begin(), items.end(), RanksBefore);
    return;
  }
  constexpr std::size_t kDigits = 8;
  std::vector<std::array<std::size_t, 256>> counts(kDigits, std::array<std::size_t, 256>{});
  for (const RankItem item : items) {
    const std::uint64_t key = AscendingKey(item);
    for (std::size_t d = 0; d < kDigits; ++d) ++counts[d][(key >> (8 * d)) & 0xFF];
  }
  RankItem* from = items.data();
  RankItem* to = spare;
  for (std::size_t d = 0; d < kDigits; ++d) {
    std::array<std::size_t, 256>& count = counts[d];
    // A byte that every key shares (the record numbers' high ones) orders nothing.
    if (std::find(count.begin(), count.end(), n) != count.end()) continue;
    std::size_t at = 0;
    for (std::size_t& c : count) at += std::exchange(c, at);
    for (std::size_t i = 0; i < n; ++i) {
      to[count[(AscendingKey(from[i]) >> (8 * d)) & 0xFF]++] = from[i];
    }
    std::swap(from, to);
  }
  if (from != items.data()) std::memcpy(items.data(), from, n * sizeof(RankItem));
  std::free(spare);
}

// The calls kept, ranked as the bulletin ranks them, with the size of their texts (to size the
// windows by) and the room ReadWindow keeps a count a block in.
int RankKeptCalls(Listing& listing, CallBlocks& blocks, std::vector<RankItem>& items,
                  std::vector<std::uint32_t>& per_block, std::size_t& texts_size) {
  const std::int64_t records = blocks.records;
  if (records - 1 > std::numeric_limits<std::int32_t>::max()) {
    return Fail(listing,
                "cannot rank " + listing.path + ": more calls than record numbers can count");
  }
  try {
    items.reserve(static_cast<std::size_t>(records));
    per_block.resize(static_cast<std::size_t>(records) / kRecordsPerBlock + 2);
  } catch (const std::bad_alloc&) {
    return ReadFailure(listing, kCodeOutOfMemory);
  }
  texts_size = 0;
  if (const int status = ReadBlocks(
          listing, blocks,
          [&](const unsigned char* block, std::size_t count, std::int64_t first) {
            for (std::size_t i = 0; i < count; ++i) {
              const unsigned char* record = block + i * kCallerRecordSize;
              const CallerRecordView call = ViewCallerRecord(record);
              if (LeftOut(listing, call, first + static_cast<std::int64_t>(i))) continue;
              texts_size += TextsSize(call);
              items.push_back({static_cast<std::int32_t>(first + static_cast<std::int64_t>(i)),
                               call.seconds_online});
            }
            return true;
          });
      status != 0) {
    return status;
  }
  SortRanked(items);
  return 0;
}

// The ranked calls listed a window at a time: each window's records read again in the file's
// order, then its lines written in the bulletin's.
int ListWindows(Listing& listing, CallBlocks& blocks, Window& window, std::size_t window_calls,
                const std::vector<RankItem>& items) {
  unsigned char record[kCallerRecordSize];
  for (std::size_t start = 0; start < items.size(); start += window_calls) {
    window.items = items.data() + start;
    window.size = std::min(window_calls, items.size() - start);
    if (const int status = ReadWindow(listing, blocks, window); status != 0) return status;
    for (std::size_t place = 0; place < window.size; ++place) {
      // The texts lie in the file's order: the next lines' are asked for ahead.
      constexpr std::size_t kAhead = 16;
      if (place + kAhead < window.size && window.at[place + kAhead] != kNotKept) {
        __builtin_prefetch(window.texts + window.at[place + kAhead]);
      }
      CallerRecordView call;
      if (const int status = WindowCall(listing, blocks, window, place, record, call);
          status != 0) {
        return status;
      }
      if (!AddLine(listing, window.items[place].record_number, call)) return 1;
    }
    if (!Flush(listing)) return 1;
  }
  return 0;
}

// Ranks every call as the bulletin does, then reads each record again, as the run reads a row's:
// a record that no longer holds the seconds it was ranked by was rewritten in place.
int ListRanked(Listing& listing, CallBlocks& blocks) {
  std::vector<RankItem> items;
  std::vector<std::uint32_t> per_block;
  std::size_t texts_size = 0;
  if (const int status = RankKeptCalls(listing, blocks, items, per_block, texts_size);
      status != 0 || items.empty()) {
    return status;
  }
  // A window's place costs its texts (the file's mean, an eighth more for slack), its place in
  // the texts and in the order: 8 bytes of index and about 50 of texts for a typical call.
  const std::size_t window_bytes =
      std::max(kMinimumWindowBytes, static_cast<std::size_t>(blocks.records) * sizeof(RankItem));
  const std::size_t mean_texts = texts_size / items.size() + 1;
  const std::size_t place_bytes = mean_texts + mean_texts / 8 + 2 * sizeof(std::uint32_t);
  const std::size_t window_calls =
      std::max<std::size_t>(1, std::min(items.size(), window_bytes / place_bytes));
  const std::size_t texts_capacity =
      std::max(window_bytes - window_calls * 2 * sizeof(std::uint32_t), std::size_t{256});
  struct Freed {
    void* texts;
    void* index;
    ~Freed() {
      std::free(texts);
      std::free(index);
    }
  } storage{std::malloc(texts_capacity), std::malloc(window_calls * 2 * sizeof(std::uint32_t))};
  if (storage.texts == nullptr || storage.index == nullptr) {
    return ReadFailure(listing, kCodeOutOfMemory);
  }
  Window window;
  window.texts = static_cast<unsigned char*>(storage.texts);
  window.texts_capacity = texts_capacity;
  window.order = static_cast<std::uint32_t*>(storage.index);
  window.at = window.order + window_calls;
  window.per_block = &per_block;
  return ListWindows(listing, blocks, window, window_calls, items);
}

// A line a caller (names the same but for ASCII case are one caller), ranked by total time; of
// equal totals, the caller whose latest call is the later record first, as the bulletin orders
// equal times.
int ListByCaller(Listing& listing, CallBlocks& blocks) {
  std::vector<CallerTotal> callers;
  try {
    std::unordered_map<std::string, std::size_t> place;
    std::string key;  // the name folded, made in the same string for every call
    if (const int status = ReadBlocks(
            listing, blocks,
            [&](const unsigned char* block, std::size_t count, std::int64_t first) {
              for (std::size_t i = 0; i < count; ++i) {
                const CallerRecordView call = ViewCallerRecord(block + i * kCallerRecordSize);
                if (LeftOut(listing, call, first + static_cast<std::int64_t>(i))) continue;
                key.assign(call.name);
                for (char& c : key) c = AsciiLower(c);
                auto it = place.find(key);
                if (it == place.end()) {
                  it = place.emplace(key, callers.size()).first;
                  callers.emplace_back();
                }
                CallerTotal& caller = callers[it->second];
                caller.name.assign(call.name);
                caller.calls += 1;
                caller.total_seconds += call.seconds_online;
                if (caller.calls == 1 || call.seconds_online > caller.longest_seconds) {
                  caller.longest_seconds = call.seconds_online;
                }
                caller.latest_record = first + static_cast<std::int64_t>(i);
              }
              return true;
            });
        status != 0) {
      return status;
    }
  } catch (const std::bad_alloc&) {
    return ReadFailure(listing, kCodeOutOfMemory);
  }
  std::sort(callers.begin(), callers.end(), [](const CallerTotal& a, const CallerTotal& b) {
    if (a.total_seconds != b.total_seconds) return a.total_seconds > b.total_seconds;
    return a.latest_record > b.latest_record;
  });
  for (const CallerTotal& caller : callers) {
    if (!Append(listing, ByCallerLine(listing.command.form, caller, !listing.any))) return 1;
    listing.any = true;
  }
  return 0;
}

// A size that ends inside a record is damage, unless another node's append was caught half done
// and the record is whole by now; the listing looks once and does not wait.
int CheckListedToTheEnd(Listing& listing, const CallBlocks& blocks) {
  const Failure failure = CheckLastRecord(blocks, false);
  if (!failure) return 0;
  if (failure.code != kCodeBadInput) return ReadFailure(listing, failure.code);
  const std::int64_t record_size = static_cast<std::int64_t>(kCallerRecordSize);
  return Fail(listing, listing.path + " is damaged: it ends in a partial record, " +
                           std::to_string(blocks.size % record_size) + " of " +
                           std::to_string(kCallerRecordSize) + " bytes after " +
                           std::to_string(blocks.records) + " whole calls");
}

// Whatever ended the listing, what went out is a whole document: the JSON array is closed before
// the failure is said. A reader that went away is no failure.
int EndListing(Listing& listing) {
  int status = 0;
  if (listing.began && listing.buffer != nullptr) {
    Append(listing, ListingTail(listing.layout, listing.any));
    if (!Flush(listing)) status = 1;
  }
  if (!listing.write_failed && listing.buffer != nullptr && std::fflush(listing.out) != 0) {
    const int error = errno;
    if (ReaderGone(error)) {
      listing.reader_gone = true;
    } else {
      status = Fail(listing, std::string("cannot write the listing: ") + std::strerror(error));
    }
  }
  return status;
}

// Never kept and never dropped unsaid: the calls a window could not place are counted.
void SayUnreadDates(const Listing& listing, std::FILE* err) {
  if (listing.unread_dates == 0 || listing.reader_gone) return;
  const std::string line = "longstays-calls: " + std::to_string(listing.unread_dates) +
                           (listing.unread_dates == 1 ? " call" : " calls") +
                           " left out: the date cannot be read (the first, record " +
                           std::to_string(listing.first_unread) + ")\n";
  std::fwrite(line.data(), 1, line.size(), err);
}

int List(Listing& listing, CallBlocks& blocks) {
  if (listing.command.by_caller) return ListByCaller(listing, blocks);
  if (listing.command.ranked) return ListRanked(listing, blocks);
  return ListInFileOrder(listing, blocks);
}

}  // namespace

int ListCalls(const std::string& path, const CallsCommand& command, const HostFiles& host,
              std::FILE* out, std::FILE* err) {
  Workbook workbook;
  Listing listing{path,  command, out,     {}, nullptr, 0, false, false,
                  false, {},      nullptr, {}, 0,       0, false};
  listing.selection = SelectionOf(command, command.days > 0 ? LocalToday() : 0);
  File file;
  int status = 0;
  const int open_code = OpenRead(path, file);
  if (open_code != 0) status = ReadFailure(listing, open_code);
  CallBlocks blocks;
  if (status == 0) {
    if (const Failure failure = BeginCallBlocks(file, blocks); failure) {
      status = ReadFailure(listing, failure.code);
    }
  }
  if (status == 0) {
    listing.buffer = static_cast<char*>(std::malloc(kOutputBytes));
    if (listing.buffer == nullptr) status = ReadFailure(listing, kCodeOutOfMemory);
  }
  if (status == 0 && command.form == ListingForm::kXlsx) {
    listing.workbook = &workbook;
    if (!BeginWorkbook(std::string(command.workbook), host, workbook)) {
      status = WorkbookFailure(listing);
    }
  }
  if (status == 0) {
    listing.layout = LayoutFor(command.form, blocks.records);
    listing.began = !command.records;
    if (listing.began) {
      Append(listing, command.by_caller ? ByCallerHead(command.form) : ListingHead(listing.layout));
    }
    status = List(listing, blocks);
  }
  if (status == 0) status = CheckListedToTheEnd(listing, blocks);
  if (const int ended = EndListing(listing); status == 0) status = ended;
  std::free(listing.buffer);
  EndCallBlocks(blocks);
  if (open_code == 0) {
    if (const int code = CloseFile(file); code != 0 && status == 0) {
      status = Fail(listing, "cannot close " + path + ": " + FailureReason(code, path));
    }
  }
  // The workbook takes its name last, once every check of the file has passed.
  if (listing.workbook != nullptr) {
    if (status == 0 && listing.message.empty() && !EndWorkbook(workbook)) {
      status = WorkbookFailure(listing);
    }
    DropWorkbook(workbook);
  }
  SayUnreadDates(listing, err);
  if (!listing.message.empty()) {
    const std::string line = "longstays-calls: " + listing.message + "\n";
    std::fwrite(line.data(), 1, line.size(), err);
    status = 1;
  } else if (listing.reader_gone) {
    status = 0;
  }
  return status;
}

}  // namespace longstays::calls
