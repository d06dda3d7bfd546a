#!/usr/bin/env bash
# Builds the lastcall.dat fuzz target with libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer (CMake's LONGSTAYS_FUZZ, in a build folder of its own) and runs it
# from the seed corpus for a bounded time.
#
#   bash fuzz/run.sh [SECONDS] [BUILD_DIR]      (defaults: 60, build-fuzz)
#
# Fails on any finding: a crash, a broken invariant, a sanitizer report or a leak.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
seconds=${1:-60}
build=${2:-$root/build-fuzz}
out=$build/fuzz
mkdir -p "$out/corpus"

# Everything the target links is built with the sanitizers and the fuzzer's coverage.
flags="-O1 -fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=all"
flags+=" -fno-omit-frame-pointer"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug \
  -DLONGSTAYS_FUZZ=ON -DLONGSTAYS_TESTS=OFF -DLONGSTAYS_WERROR=ON -DLONGSTAYS_STATIC_RUNTIME=OFF \
  "-DCMAKE_CXX_FLAGS=$flags" >/dev/null
cmake --build "$build" --target lastcall_fuzz

# New inputs go to a scratch corpus; the seeds in the repository are only read.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
"$build/lastcall_fuzz" -max_total_time="$seconds" -max_len=20000 -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix="$out/" -print_final_stats=1 "$out/corpus" "$root/fuzz/corpus"
echo "fuzz: no finding in $seconds s"
