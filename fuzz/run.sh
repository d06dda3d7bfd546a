#!/usr/bin/env bash
# Builds the fuzz targets with libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer (CMake's
# LONGSTAYS_FUZZ, in a build folder of its own) and runs each from its seed corpus, the time shared
# between them: hostile lastcall.dat images (lastcall_fuzz, seeds in fuzz/corpus), hostile
# bulletins for the viewer (view_fuzz, fuzz/view_corpus) and hostile records for the listing's
# forms (listing_fuzz, fuzz/listing_corpus).
#
#   bash fuzz/run.sh [SECONDS] [BUILD_DIR]      (defaults: 60 in all, build-fuzz)
#
# Fails on any finding: a crash, a broken invariant, a sanitizer report or a leak.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
seconds=${1:-60}
build=${2:-$root/build-fuzz}
out=$build/fuzz
targets=(lastcall_fuzz view_fuzz listing_fuzz)
# Each target has its part of the time, a second at least.
share=$((seconds / ${#targets[@]}))
if [ "$share" -lt 1 ]; then share=1; fi

# Everything the targets link is built with the sanitizers and the fuzzer's coverage.
flags="-O1 -fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=all"
flags+=" -fno-omit-frame-pointer"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug \
  -DLONGSTAYS_FUZZ=ON -DLONGSTAYS_TESTS=OFF -DLONGSTAYS_WERROR=ON -DLONGSTAYS_STATIC_RUNTIME=OFF \
  "-DCMAKE_CXX_FLAGS=$flags" >/dev/null
cmake --build "$build" --target "${targets[@]}"

# New inputs go to a scratch corpus of each target; the seeds in the repository are only read.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
for target in "${targets[@]}"; do
  case $target in
    lastcall_fuzz) seeds=$root/fuzz/corpus scratch=$out/corpus max_len=20000 ;;
    view_fuzz) seeds=$root/fuzz/view_corpus scratch=$out/view_corpus max_len=8192 ;;
    listing_fuzz) seeds=$root/fuzz/listing_corpus scratch=$out/listing_corpus max_len=4096 ;;
  esac
  mkdir -p "$scratch"
  echo "fuzz: $target for $share s"
  "$build/$target" -max_total_time="$share" -max_len="$max_len" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$out/$target-" -print_final_stats=1 "$scratch" "$seeds"
done
echo "fuzz: no finding in $seconds s (${#targets[@]} targets, $share s each)"
