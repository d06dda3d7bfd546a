#!/usr/bin/env bash
# A typical run on the sample BBS under valgrind's memcheck: fails on any memory error or any
# memory definitely lost.
#
#   bash tests/valgrind_check.sh [BUILD_DIR]      (default: build; built here if need be)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$(realpath -m "${1:-$root/build}")
cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target longstays make-sample-bbs >/dev/null
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
"$build/make-sample-bbs" "$scratch/bbs" >/dev/null
cd "$scratch/bbs"
SYSTEM="$scratch/bbs/system" valgrind --quiet --error-exitcode=1 --leak-check=full \
  --errors-for-leak-kinds=definite "$build/longstays" 1 bulletin.txt 10
echo "valgrind: clean"
