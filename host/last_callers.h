// The host's file of recent calls, "lastcall.dat": read once to rank every call, then record by
// record for the calls that the bulletin shows. It is only ever read.
//
// Record layout: 170 bytes a call, little-endian. A text field is a counted string: one length
// byte, then the characters, in a field of fixed size; bytes past the length mean nothing.
//
//   offset  size  field
//        0     1  the host's own, not read
//        1    31  name, up to 30 characters
//       32    31  location, up to 30 characters
//       63     9  date, up to 8 characters
//       72     9  logon time, up to 8 characters
//       81    85  logoff time (up to 8 characters) at its start, then the host's own data
//      166     4  seconds online, signed 32-bit
//
// The record number of a call is its position in the file: the record at byte 170 * n is number n.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/file.h"
#include "platform/status.h"
#include "ranking/rank_list.h"

namespace longstays {

inline constexpr std::size_t kCallerRecordSize = 170;
inline constexpr char kLastCallersName[] = "lastcall.dat";

/// The most characters each text field holds, as the layout above gives them.
inline constexpr std::size_t kNameCapacity = 30;
inline constexpr std::size_t kLocationCapacity = 30;
inline constexpr std::size_t kDateCapacity = 8;
inline constexpr std::size_t kTimeCapacity = 8;

/// Records a read takes when the file is read through: a whole number of them, so none straddles
/// two reads, and 85 pages of 4 KiB, so every read starts on a page of the file.
inline constexpr std::size_t kRecordsPerBlock = 2048;

/// One call, decoded. Text fields hold the stored bytes, each cut to its field's capacity, so a
/// damaged length byte never reaches outside the record.
struct CallerRecord {
  std::string name;
  std::string location;
  std::string date;
  std::string logon_time;
  std::string logoff_time;
  std::int32_t seconds_online = 0;
};

/// One call's fields as views of its record's bytes, each cut to its field's capacity.
struct CallerRecordView {
  std::string_view name;
  std::string_view location;
  std::string_view date;
  std::string_view logon_time;
  std::string_view logoff_time;
  std::int32_t seconds_online = 0;
};

/// One record's fields, viewed in its kCallerRecordSize bytes.
CallerRecordView ViewCallerRecord(const unsigned char* record);

/// Whether two views show the same call: every field the same.
bool SameCall(const CallerRecordView& a, const CallerRecordView& b);

/// Decodes one record from its kCallerRecordSize bytes.
CallerRecord DecodeCallerRecord(const unsigned char* record);

/// The ranking key of one record, from its kCallerRecordSize bytes.
std::int32_t DecodeSecondsOnline(const unsigned char* record);

/// Inserts one item per whole record of `bytes` (`count` records), numbered from `first_number`.
/// Fails with code 203 when the list cannot hold them.
[[nodiscard]] Failure RankRecords(const unsigned char* bytes, std::size_t count,
                                  std::int64_t first_number, RankList& list);

/// Opens "lastcall.dat" in the current folder (its name found ignoring case) for reading into
/// `file`. Fails with 2 when it is absent, 5 when it is not a regular file.
[[nodiscard]] Failure OpenLastCallers(File& file);

/// Closes "lastcall.dat".
[[nodiscard]] Failure CloseLastCallers(File& file);

/// The file read through in blocks of kRecordsPerBlock records: the whole records it holds when
/// the read begins, in the file's order. Nothing is released on its own: EndCallBlocks does.
struct CallBlocks {
  File file;
  std::int64_t size = 0;           // the file's size when the read began
  std::int64_t records = 0;        // the whole records of that size
  std::int64_t first = 0;          // the number of the last block's first record
  std::int64_t next = 0;           // the number of the next record to read
  unsigned char* block = nullptr;  // the last block's records, on a page boundary
  void* storage = nullptr;
};

/// Starts reading `file` in blocks: its size now and a block's buffer.
[[nodiscard]] Failure BeginCallBlocks(File file, CallBlocks& blocks);

/// Reads the next block: `count` whole records at `blocks.block`, numbered from `blocks.first`;
/// a `count` of 0 when every record is read. A file cut short since the read began fails with
/// code 100 after its whole records are given.
[[nodiscard]] Failure ReadCallBlock(CallBlocks& blocks, std::size_t& count);

/// The partial-record rule, once the blocks are read: a size that ended in a partial record
/// fails with code 100 unless the record is whole now (another node was appending it). With
/// `wait`, the record gets half a second to become whole, and a keyboard break in that wait
/// fails with kCodeBreak.
[[nodiscard]] Failure CheckLastRecord(const CallBlocks& blocks, bool wait);

/// Releases the block's buffer.
void EndCallBlocks(CallBlocks& blocks);

/// Reads the whole records that the open file holds when the scan begins, inserting every call
/// into `list`; records appended meanwhile are left alone. A file that ends in a partial record
/// fails with code 100 once every whole record is ranked, unless the record is whole when the
/// scan is done (another node was appending it); so does a file cut short meanwhile. Any other
/// failure has the system's code. A keyboard break stops the scan between two reads, the list
/// left part-filled: the run's next console message then ends the run.
[[nodiscard]] Failure Scan(File file, RankList& list);

/// Reads the bytes of record `number` (kCallerRecordSize of them) into `record`. Fails with 100
/// when the file ends before the record does.
[[nodiscard]] Failure ReadRecordBytesAt(File file, std::int64_t number, unsigned char* record);

/// Reads the record of the ranked call `item` again, by its number, into `call`. Fails with 100
/// when it is not all there, or when it no longer holds the seconds it was ranked by (the host
/// rewrote the file meanwhile, and the row would show another call than the one ranked there).
[[nodiscard]] Failure ReadRecordAt(File file, RankItem item, CallerRecord& call);

}  // namespace longstays
