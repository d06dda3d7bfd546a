// Reading lastcall.dat for a listing: in the file's order block by block, or ranked.

#include "calls/list_calls.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string_view>
#include <vector>

#include "calls/listing.h"
#include "host/last_callers.h"
#include "platform/fatal.h"
#include "platform/file.h"
#include "ranking/rank_list.h"

namespace longstays::calls {

namespace {

// As many records a read as a run's scan takes.
constexpr std::size_t kBlockSize = kRecordsPerBlock * kCallerRecordSize;
// Lines of the ranked listing gather up to this much before they are written.
constexpr std::size_t kPendingLimit = std::size_t{64} * 1024;

struct Listing {
  const std::string& path;
  std::FILE* out;
  std::FILE* err;
  ListingLayout layout;
  std::string pending;  // lines not written yet
  bool any = false;     // a call was listed
};

void Say(const Listing& listing, std::string_view message) {
  const std::string line = "longstays-calls: " + std::string(message) + "\n";
  std::fwrite(line.data(), 1, line.size(), listing.err);
}

// Why a file operation of the platform failed, from its error code.
std::string Reason(int code, const std::string& path) {
  switch (code) {
    case kCodeFileNotFound:
      return "no such file";
    case kCodePathNotFound:
      return "no such folder, or the name is too long";
    case kCodeTooManyOpenFiles:
      return "too many open files";
    case kCodeAccessDenied:
      // Refused for what it is rather than for its permissions: say which.
      switch (KindOfPath(path)) {
        case FileKind::kFolder:
          return "it is a folder";
        case FileKind::kOther:
          return "not a regular file (a FIFO, device or socket is never read)";
        case FileKind::kAbsent:
        case FileKind::kRegular:
          break;
      }
      return "permission denied";
    case kCodeBadInput:
      return "it ended early";
    case kCodeDriveNotReady:
      return "the device is not ready";
    case kCodeOutOfMemory:
      return "out of memory";
    case kCodeBreak:
      return "interrupted";
    default:
      return "an input/output error (code " + std::to_string(code) + ")";
  }
}

int ReadFailure(const Listing& listing, int code) {
  Say(listing, "cannot read " + listing.path + ": " + Reason(code, listing.path));
  return 1;
}

int CutShort(const Listing& listing) {
  Say(listing, "cannot read " + listing.path + ": it was cut short while it was read");
  return 1;
}

// Writes the pending lines. False, with the message said, when the output takes them not.
bool Flush(Listing& listing) {
  const bool written = std::fwrite(listing.pending.data(), 1, listing.pending.size(),
                                   listing.out) == listing.pending.size();
  listing.pending.clear();
  if (written) return true;
  Say(listing, std::string("cannot write the listing: ") + std::strerror(errno));
  return false;
}

void AddLine(Listing& listing, std::int64_t record_number, const unsigned char* record) {
  listing.pending +=
      ListingLine(listing.layout, record_number, DecodeCallerRecord(record), !listing.any);
  listing.any = true;
}

// Reads the first `records` records in blocks, handing each block's records to `take` (the
// block, how many, the first one's number) and writing the pending lines after each block.
// Returns 0, or the status of a failure, said.
template <typename Take>
int ReadBlocks(Listing& listing, File file, std::int64_t records, Take take) {
  std::unique_ptr<unsigned char, decltype(&std::free)> block(
      static_cast<unsigned char*>(std::malloc(kBlockSize)), &std::free);
  if (!block) return ReadFailure(listing, kCodeOutOfMemory);
  for (std::int64_t next = 0; next < records;) {
    const std::int64_t left = records - next;
    const std::size_t wanted =
        (left < static_cast<std::int64_t>(kRecordsPerBlock) ? static_cast<std::size_t>(left)
                                                            : kRecordsPerBlock) *
        kCallerRecordSize;
    std::size_t got = 0;
    if (const int code = ReadUpTo(file, block.get(), wanted, got); code != 0) {
      return ReadFailure(listing, code);
    }
    const std::size_t whole = got / kCallerRecordSize;
    take(block.get(), whole, next);
    next += static_cast<std::int64_t>(whole);
    if (!Flush(listing)) return 1;
    if (got != wanted) return CutShort(listing);
  }
  return 0;
}

int ListInFileOrder(Listing& listing, File file, std::int64_t records) {
  return ReadBlocks(listing, file, records,
                    [&listing](const unsigned char* block, std::size_t count, std::int64_t first) {
                      for (std::size_t i = 0; i < count; ++i) {
                        AddLine(listing, first + static_cast<std::int64_t>(i),
                                block + i * kCallerRecordSize);
                      }
                    });
}

// Ranks every call as the bulletin does, then reads each record again in that order.
int ListRanked(Listing& listing, File file, std::int64_t records) {
  if (records - 1 > std::numeric_limits<std::int32_t>::max()) {
    Say(listing, "cannot rank " + listing.path + ": more calls than record numbers can count");
    return 1;
  }
  std::vector<RankItem> items;
  try {
    items.reserve(static_cast<std::size_t>(records));
  } catch (const std::bad_alloc&) {
    return ReadFailure(listing, kCodeOutOfMemory);
  }
  if (const int status = ReadBlocks(
          listing, file, records,
          [&items](const unsigned char* block, std::size_t count, std::int64_t first) {
            for (std::size_t i = 0; i < count; ++i) {
              items.push_back({static_cast<std::int32_t>(first + static_cast<std::int64_t>(i)),
                               DecodeSecondsOnline(block + i * kCallerRecordSize)});
            }
          });
      status != 0) {
    return status;
  }
  std::sort(items.begin(), items.end(), RanksBefore);
  for (const RankItem& item : items) {
    unsigned char record[kCallerRecordSize];
    std::size_t got = 0;
    const std::int64_t offset = static_cast<std::int64_t>(item.record_number) *
                                static_cast<std::int64_t>(kCallerRecordSize);
    if (const int code = ReadAt(file, offset, record, sizeof record, got); code != 0) {
      return ReadFailure(listing, code);
    }
    if (got != sizeof record) return CutShort(listing);
    AddLine(listing, item.record_number, record);
    if (listing.pending.size() >= kPendingLimit && !Flush(listing)) return 1;
  }
  return 0;
}

}  // namespace

int ListCalls(const std::string& path, const CallsCommand& command, std::FILE* out,
              std::FILE* err) {
  Listing listing{path, out, err, {}, {}, false};
  File file;
  if (const int code = OpenRead(path, file); code != 0) return ReadFailure(listing, code);
  std::int64_t size = 0;
  int status = 0;
  if (const int code = FileSize(file, size); code != 0) status = ReadFailure(listing, code);
  const std::int64_t record_size = static_cast<std::int64_t>(kCallerRecordSize);
  const std::int64_t records = size / record_size;

  if (status == 0) {
    listing.layout = LayoutFor(command.form, records);
    listing.pending = ListingHead(listing.layout);
    status = command.ranked ? ListRanked(listing, file, records)
                            : ListInFileOrder(listing, file, records);
  }
  if (status == 0) {
    listing.pending += ListingTail(listing.layout, listing.any);
    if (!Flush(listing)) status = 1;
  }
  if (status == 0 && std::fflush(out) != 0) {
    Say(listing, std::string("cannot write the listing: ") + std::strerror(errno));
    status = 1;
  }
  // A size that ends inside a record is damage, unless another node's append was caught half
  // done and the record is whole by now; the listing looks once and does not wait.
  if (status == 0 && size % record_size != 0) {
    std::int64_t size_now = 0;
    if (const int code = FileSize(file, size_now); code != 0) {
      status = ReadFailure(listing, code);
    } else if (size_now < (records + 1) * record_size) {
      Say(listing, path + " is damaged: it ends in a partial record, " +
                       std::to_string(size % record_size) + " of " +
                       std::to_string(kCallerRecordSize) + " bytes after " +
                       std::to_string(records) + " whole calls");
      status = 1;
    }
  }
  if (const int code = CloseFile(file); code != 0 && status == 0) {
    Say(listing, "cannot close " + path + ": " + Reason(code, path));
    status = 1;
  }
  return status;
}

}  // namespace longstays::calls
