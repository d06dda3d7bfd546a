#!/usr/bin/env bash
# Checks the formatting and the shell scripts, then builds longstays and runs every test: with g++
# and clang++ (warnings as errors; clang-tidy over the clang build), again under AddressSanitizer
# and UndefinedBehaviorSanitizer; the 64-bit and 32-bit Windows builds, cross-built with MinGW-w64
# and run under Wine against the same tests and the Linux build's bytes; the builds for other
# machines under qemu-user (the 32-bit PC's on this processor); then the fuzz targets for a
# minute and a typical run under valgrind's memcheck. Build folders go under build-tests/. First
# it installs what is missing for all of that with tools/install-deps.sh (which needs root, or
# sudo, only when something is missing); --quick installs only what its own checks use.
#
#   bash tests/run-all.sh            everything, as CI runs it
#   bash tests/run-all.sh --quick    the two checks, then the g++ build and its tests alone
set -euo pipefail
quick=false
case "${1:-}" in
  --quick) quick=true ;;
  "") ;;
  *)
    echo "usage: bash tests/run-all.sh [--quick]" >&2
    exit 2
    ;;
esac
cd "$(dirname "$0")/.."
root=$PWD
if [ "$quick" = true ]; then bash tools/install-deps.sh quick; else bash tools/install-deps.sh tests; fi
jobs=$(nproc 2>/dev/null || echo 2)

configure_build_test() {
  local name=$1
  shift
  echo "=== $name"
  cmake -S "$root" -B "$root/build-tests/$name" -G Ninja -DLONGSTAYS_WERROR=ON -DLONGSTAYS_TESTS=ON "$@" >/dev/null
  cmake --build "$root/build-tests/$name" -j "$jobs"
  ctest --test-dir "$root/build-tests/$name" -j "$jobs" --output-on-failure --timeout 300
}

echo "=== format"
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror
echo "=== shellcheck"
# Every script of the repository, each one this script runs among them.
git ls-files -z '*.sh' .ci/run | xargs -0 shellcheck

configure_build_test gcc -DCMAKE_CXX_COMPILER=g++
if [ "$quick" = true ]; then
  echo "=== quick tests passed (the other compilers, builds and checks: bash tests/run-all.sh)"
  exit 0
fi
# The 32-bit Windows stage goes beside the 64-bit one and the cross stage, into a log of its own
# that is shown when it is done. It runs as a process group of its own (a background job is no
# group leader, so setsid makes it one without a fork), so that a stage that fails ends the run
# and the whole 32-bit stage with it: its builds and tests, and its own exit stops its Wine.
setsid bash tests/windows_stage.sh "$root/build-tests/win32" "$root/build-tests/gcc" win32 \
  >"$root/build-tests/win32.log" 2>&1 &
win32=$!
trap 'kill -- -"$win32" 2>/dev/null || true' EXIT
bash tests/windows_stage.sh "$root/build-tests/windows" "$root/build-tests/gcc"
bash tests/cross_stage.sh "$root/build-tests/cross" "$root/build-tests/gcc"
win32_status=0
wait "$win32" || win32_status=$?
trap - EXIT
cat "$root/build-tests/win32.log"
[ "$win32_status" -eq 0 ] || { echo "win32: failed (log in build-tests/win32.log)" >&2; exit 1; }
configure_build_test clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_EXPORT_COMPILE_COMMANDS=ON
echo "=== tidy"
# Every source the clang build compiles, with the checks of .clang-tidy; any finding fails.
run-clang-tidy -quiet -j "$jobs" -p "$root/build-tests/clang" "^$root/" >"$root/build-tests/tidy.log" 2>&1 ||
  { grep -E 'error:|warning:' -A3 "$root/build-tests/tidy.log"; exit 1; }
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  configure_build_test sanitizers -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug \
  -DLONGSTAYS_STATIC_RUNTIME=OFF \
  "-DCMAKE_CXX_FLAGS=-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
echo "=== fuzz"
bash fuzz/run.sh 60 "$root/build-tests/fuzz"
echo "=== valgrind"
bash tests/valgrind_check.sh "$root/build-tests/valgrind"
echo "=== all tests passed"
