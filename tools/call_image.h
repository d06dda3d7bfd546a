// Building last-callers records the way the host lays them out, for the sample BBS, the file
// generators and the tests. Written from the host's layout on its own, not from the decoder, so
// that the two check each other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace longstays::tools {

struct Call {
  std::string name;
  std::string location;
  std::string date;
  std::string logon_time;
  std::string logoff_time;
  std::int32_t seconds_online = 0;
};

/// The size of one call's record in lastcall.dat.
inline constexpr std::size_t kCallRecordSize = 170;

/// The kCallRecordSize bytes of `call`'s record. Texts longer than their field are cut to it; bytes
/// that the host keeps for itself are filled with a pattern, never with zeros, so a decoder that
/// reads past a counted string shows it.
std::string CallRecordBytes(const Call& call);

/// Puts a raw length byte and `text` at `offset` of `record`, for damaged records.
void PutCountedString(std::string& record, std::size_t offset, std::uint8_t length,
                      std::string_view text);

/// Writes `bytes` to `path`, replacing it. Returns false on any failure.
bool WriteWholeFile(const std::string& path, std::string_view bytes);

}  // namespace longstays::tools
