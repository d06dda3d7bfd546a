// Records written byte by byte as the host lays them out, and whole files written for the tools.

#include "tools/call_image.h"

#include <fstream>

namespace longstays::tools {

namespace {

void PutText(std::string& record, std::size_t offset, std::size_t capacity, std::string_view text) {
  // Cut before the length is taken, so the length byte counts the bytes really stored.
  if (text.size() > capacity) text = text.substr(0, capacity);
  PutCountedString(record, offset, static_cast<std::uint8_t>(text.size()), text);
}

}  // namespace

void PutCountedString(std::string& record, std::size_t offset, std::uint8_t length,
                      std::string_view text) {
  record[offset] = static_cast<char>(length);
  // Replaces as many bytes as it inserts, so the record keeps its size as long as offset + 1 +
  // text.size() stays within it.
  record.replace(offset + 1, text.size(), text);
}

std::string CallRecordBytes(const Call& call) {
  std::string record(kCallRecordSize, '\0');
  for (std::size_t i = 0; i < record.size(); ++i) record[i] = static_cast<char>('#' + i % 50);
  // Each field starts its predecessor's capacity plus one length byte further on: 1 + 1 + 30 = 32,
  // then 63, 72 and 81.
  PutText(record, 1, 30, call.name);
  PutText(record, 32, 30, call.location);
  PutText(record, 63, 8, call.date);
  PutText(record, 72, 8, call.logon_time);
  PutText(record, 81, 8, call.logoff_time);
  const auto bits = static_cast<std::uint32_t>(call.seconds_online);
  // Low byte first: 5400 is 0x1518, so byte 166 gets 0x18, 167 gets 0x15 and the last two get 0.
  for (std::size_t i = 0; i < 4; ++i) record[166 + i] = static_cast<char>(bits >> (8 * i) & 0xFF);
  return record;
}

bool WriteWholeFile(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  // Tested after close(), which flushes, so a failure on the last buffered bytes counts too.
  return static_cast<bool>(out);
}

}  // namespace longstays::tools
