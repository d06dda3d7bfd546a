// The least a run can do with lastcall.dat: read it with read() in 1 MiB blocks and keep the ten
// longest times online. bench/bench.py times longstays against it and against cat.
//
//   longstays-floor FILE
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr std::size_t kRecordSize = 170;
constexpr std::size_t kSecondsOffset = 166;
constexpr std::size_t kBlock = std::size_t{1} << 20;
constexpr std::size_t kBest = 10;

std::int32_t SecondsAt(const unsigned char* p) {
  return static_cast<std::int32_t>(
      static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
      static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: longstays-floor FILE\n");
    return 2;
  }
  const int fd = ::open(argv[1], O_RDONLY);
  if (fd < 0) {
    std::perror(argv[1]);
    return 1;
  }
  // Every read lands on a page boundary, where the kernel's copy is fastest; the part of a record
  // that the last read left goes just before it.
  constexpr std::size_t kPage = 4096;
  auto* buffer = static_cast<unsigned char*>(std::aligned_alloc(kPage, kPage + kBlock));
  if (buffer == nullptr) return 1;
  unsigned char* const block = buffer + kPage;
  std::int32_t best[kBest];
  std::fill(best, best + kBest, INT32_MIN);
  std::size_t calls = 0;
  std::size_t carried = 0;
  for (;;) {
    const ssize_t got = ::read(fd, block, kBlock);
    if (got < 0) {
      std::perror(argv[1]);
      return 1;
    }
    if (got == 0) break;
    const unsigned char* const start = block - carried;
    const std::size_t held = carried + static_cast<std::size_t>(got);
    const std::size_t whole = held / kRecordSize;
    for (std::size_t i = 0; i < whole; ++i) {
      const std::int32_t seconds = SecondsAt(start + i * kRecordSize + kSecondsOffset);
      if (seconds <= best[kBest - 1]) continue;
      std::size_t at = kBest - 1;
      for (; at > 0 && best[at - 1] < seconds; --at) best[at] = best[at - 1];
      best[at] = seconds;
    }
    calls += whole;
    carried = held - whole * kRecordSize;
    std::memmove(block - carried, start + whole * kRecordSize, carried);
  }
  ::close(fd);
  std::printf("%zu calls, the longest %d seconds\n", calls, static_cast<int>(best[0]));
  std::free(buffer);
  return 0;
}
