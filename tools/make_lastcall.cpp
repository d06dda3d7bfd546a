// Writes a large lastcall.dat for measuring and stressing longstays: COUNT calls whose seconds
// online come in ORDER: random (the same file for the same count, every time), descending (the
// order that costs a sorted insert the most) or equal (every call ties, so only the record numbers
// decide).
//
//   make-lastcall [--force] FILE COUNT ORDER
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "tools/call_image.h"
#include "tools/tool_command_line.h"

namespace {

enum class Order { kRandom, kDescending, kEqual };

constexpr char kUsage[] =
    "usage: make-lastcall [--force] FILE COUNT random|descending|equal\n"
    "Writes COUNT generated calls to FILE, their seconds online random (the same file for the\n"
    "same count), descending or all equal. An existing FILE is refused and nothing is written,\n"
    "unless --force, which replaces it.\n";

bool ParseOrder(std::string_view word, Order& order) {
  if (word == "random") {
    order = Order::kRandom;
  } else if (word == "descending") {
    order = Order::kDescending;
  } else if (word == "equal") {
    order = Order::kEqual;
  } else {
    return false;
  }
  return true;
}

// A fixed generator rather than std::random_device, so that a benchmark file can be made again.
std::uint32_t NextRandom(std::uint64_t& state) {
  state = state * 6364136223846793005u + 1442695040888963407u;
  return static_cast<std::uint32_t>(state >> 33);
}

std::int32_t SecondsOf(Order order, std::uint64_t index, std::uint64_t count,
                       std::uint64_t& state) {
  switch (order) {
    case Order::kRandom:
      return static_cast<std::int32_t>(NextRandom(state) % 86400);
    case Order::kDescending:
      return static_cast<std::int32_t>(count - index);
    case Order::kEqual:
      break;
  }
  return 1800;
}

}  // namespace

int main(int argc, char** argv) {
  longstays::tools::ToolCommandLine line;
  if (const std::optional<int> status =
          longstays::tools::ReadToolCommandLine(argc, argv, 3, kUsage, line)) {
    return *status;
  }
  const std::string& file = line.words[0];
  const std::string_view count_word = line.words[1];
  std::uint64_t count = 0;
  Order order = Order::kRandom;
  const auto parsed =
      std::from_chars(count_word.data(), count_word.data() + count_word.size(), count);
  if (parsed.ec != std::errc() || parsed.ptr != count_word.data() + count_word.size() ||
      !ParseOrder(line.words[2], order)) {
    std::fputs(kUsage, stderr);
    return 2;
  }

  std::error_code error;
  if (std::filesystem::exists(std::filesystem::symlink_status(file, error)) && !line.force) {
    std::fprintf(stderr, "make-lastcall: %s exists; nothing written (--force replaces it)\n",
                 file.c_str());
    return 1;
  }
  std::FILE* out = std::fopen(file.c_str(), "wb");
  if (out == nullptr) {
    std::perror(file.c_str());
    return 1;
  }
  // Written in blocks of many records: a million calls must take a moment, not a minute.
  constexpr std::size_t kRecordsPerBlock = 4096;
  std::string block;
  block.reserve(kRecordsPerBlock * longstays::tools::kCallRecordSize);
  std::uint64_t state = 20240601;
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::int32_t seconds = SecondsOf(order, i, count, state);
    block += longstays::tools::CallRecordBytes({"Caller " + std::to_string(i),
                                                "Town " + std::to_string(i % 997), "03/14/96",
                                                "10:00:00", "11:00:00", seconds});
    if (block.size() == kRecordsPerBlock * longstays::tools::kCallRecordSize || i + 1 == count) {
      if (std::fwrite(block.data(), 1, block.size(), out) != block.size()) {
        std::perror(file.c_str());
        std::fclose(out);
        return 1;
      }
      block.clear();
    }
  }
  if (std::fclose(out) != 0) {
    std::perror(file.c_str());
    return 1;
  }
  return 0;
}
