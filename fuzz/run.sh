#!/usr/bin/env bash
# Builds the lastcall.dat fuzz target with libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer
# against the program's own sources, and runs it from the seed corpus for a bounded time.
#
#   bash fuzz/run.sh [SECONDS] [BUILD_DIR]      (defaults: 60, build-fuzz)
#
# Fails on any finding: a crash, a broken invariant, a sanitizer report or a leak.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
seconds=${1:-60}
out=${2:-$root/build-fuzz}/fuzz
mkdir -p "$out/corpus"

sources=(
  fuzz/lastcall_fuzz.cpp
  driver/count.cpp
  host/last_callers.cpp
  ranking/rank_list.cpp
  bulletin/layout.cpp
  bulletin/field_format.cpp
  platform/fatal.cpp
  platform/fatal_posix.cpp
  platform/descriptor_posix.cpp
  platform/file_posix.cpp
  platform/memory.cpp
  platform/memory_posix.cpp
)
clang++ -std=c++20 -g -O1 -Wall -Wextra -Wpedantic -Werror -I "$root" \
  -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer \
  "${sources[@]}" -o "$out/lastcall_fuzz"

# New inputs go to a scratch corpus; the seeds in the repository are only read.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
"$out/lastcall_fuzz" -max_total_time="$seconds" -max_len=20000 -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix="$out/" -print_final_stats=1 "$out/corpus" "$root/fuzz/corpus"
echo "fuzz: no finding in $seconds s"
