// Reading lastcall.dat for a listing: in the file's order block by block, or ranked.

#include "calls/list_calls.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <string_view>
#include <vector>

#include "calls/listing.h"
#include "calls/workbook.h"
#include "host/last_callers.h"
#include "platform/fatal.h"
#include "platform/file.h"
#include "ranking/rank_list.h"

namespace longstays::calls {

namespace {

// Lines of the ranked listing gather up to this much before they are written.
constexpr std::size_t kPendingLimit = std::size_t{64} * 1024;

struct Listing {
  const std::string& path;
  std::FILE* out;
  std::FILE* err;
  ListingLayout layout;
  std::string pending;  // lines not written yet
  bool any = false;     // a call was listed
  Workbook* workbook;   // the workbook form's, which takes the calls instead of the lines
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

bool WorkbookFailure(const Listing& listing) {
  const Workbook& workbook = *listing.workbook;
  Say(listing, "cannot write " + workbook.target + ": " +
                   (workbook.code != 0 ? Reason(workbook.code, workbook.target) : workbook.error));
  return false;
}

// Writes the pending lines. False, with the message said, when the output takes them not.
bool Flush(Listing& listing) {
  if (listing.workbook != nullptr &&
      (listing.workbook->code != 0 || !listing.workbook->error.empty())) {
    return WorkbookFailure(listing);
  }
  const bool written = std::fwrite(listing.pending.data(), 1, listing.pending.size(),
                                   listing.out) == listing.pending.size();
  listing.pending.clear();
  if (written) return true;
  Say(listing, std::string("cannot write the listing: ") + std::strerror(errno));
  return false;
}

void AddLine(Listing& listing, std::int64_t record_number, const CallerRecord& call) {
  if (listing.workbook != nullptr) {
    AddWorkbookRow(*listing.workbook, record_number, call);
  } else {
    listing.pending += ListingLine(listing.layout, record_number, call, !listing.any);
  }
  listing.any = true;
}

// Reads the file's records in blocks through the run's own reader, handing each block's records
// to `take` (the block, how many, the first one's number) and writing the pending lines after
// each block. Returns 0, or the status of a failure, said.
template <typename Take>
int ReadBlocks(Listing& listing, CallBlocks& blocks, Take take) {
  for (std::size_t count = 1; count > 0;) {
    const Failure failure = ReadCallBlock(blocks, count);
    // The whole records of a file cut short are listed first; a failed read lists nothing more.
    if (failure && failure.code != kCodeBadInput) return ReadFailure(listing, failure.code);
    take(blocks.block, count, blocks.first);
    if (!Flush(listing)) return 1;
    if (failure) return CutShort(listing);
  }
  return 0;
}

int ListInFileOrder(Listing& listing, CallBlocks& blocks) {
  return ReadBlocks(listing, blocks,
                    [&listing](const unsigned char* block, std::size_t count, std::int64_t first) {
                      for (std::size_t i = 0; i < count; ++i) {
                        AddLine(listing, first + static_cast<std::int64_t>(i),
                                DecodeCallerRecord(block + i * kCallerRecordSize));
                      }
                    });
}

// Ranks every call as the bulletin does, then reads each record again in that order, as the run
// reads a row's: a record that no longer holds the seconds it was ranked by was rewritten in place.
int ListRanked(Listing& listing, CallBlocks& blocks) {
  const std::int64_t records = blocks.records;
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
          listing, blocks,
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
    CallerRecord call;
    if (const Failure failure = ReadRecordAt(blocks.file, item, call); failure) {
      if (failure.code != kCodeBadInput) return ReadFailure(listing, failure.code);
      const std::int64_t end = (static_cast<std::int64_t>(item.record_number) + 1) *
                               static_cast<std::int64_t>(kCallerRecordSize);
      std::int64_t size_now = 0;
      if (FileSize(blocks.file, size_now) == 0 && size_now < end) return CutShort(listing);
      Say(listing, "cannot read " + listing.path + ": it was rewritten while it was read (record " +
                       std::to_string(item.record_number) + " no longer holds the call ranked)");
      return 1;
    }
    AddLine(listing, item.record_number, call);
    if (listing.pending.size() >= kPendingLimit && !Flush(listing)) return 1;
  }
  return 0;
}

}  // namespace

int ListCalls(const std::string& path, const CallsCommand& command, std::FILE* out,
              std::FILE* err) {
  Workbook workbook;
  Listing listing{path, out, err, {}, {}, false, nullptr};
  File file;
  if (const int code = OpenRead(path, file); code != 0) return ReadFailure(listing, code);
  CallBlocks blocks;
  int status = 0;
  if (const Failure failure = BeginCallBlocks(file, blocks); failure) {
    status = ReadFailure(listing, failure.code);
  }

  if (status == 0 && command.form == ListingForm::kXlsx) {
    listing.workbook = &workbook;
    if (!BeginWorkbook(std::string(command.workbook), IdentityOfOpenFile(file), workbook)) {
      status = WorkbookFailure(listing) ? 0 : 1;
    }
  }
  if (status == 0) {
    listing.layout = LayoutFor(command.form, blocks.records);
    listing.pending = ListingHead(listing.layout);
    status = command.ranked ? ListRanked(listing, blocks) : ListInFileOrder(listing, blocks);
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
  if (status == 0) {
    if (const Failure failure = CheckLastRecord(blocks, false); failure) {
      const std::int64_t record_size = static_cast<std::int64_t>(kCallerRecordSize);
      if (failure.code != kCodeBadInput) {
        status = ReadFailure(listing, failure.code);
      } else {
        Say(listing, path + " is damaged: it ends in a partial record, " +
                         std::to_string(blocks.size % record_size) + " of " +
                         std::to_string(kCallerRecordSize) + " bytes after " +
                         std::to_string(blocks.records) + " whole calls");
        status = 1;
      }
    }
  }
  EndCallBlocks(blocks);
  if (const int code = CloseFile(file); code != 0 && status == 0) {
    Say(listing, "cannot close " + path + ": " + Reason(code, path));
    status = 1;
  }
  // The workbook takes its name last, once every check of the file has passed.
  if (listing.workbook != nullptr) {
    if (status == 0 && !EndWorkbook(workbook)) status = WorkbookFailure(listing) ? 0 : 1;
    DropWorkbook(workbook);
  }
  return status;
}

}  // namespace longstays::calls
