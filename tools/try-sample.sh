#!/usr/bin/env bash
# The first try of longstays on a fresh clone: installs what the program needs (with
# tools/install-deps.sh, which asks for root only when something is missing), builds it into build/
# (Release; the tests only if GoogleTest is there), makes the sample BBS in sample/, writes its
# bulletin for node 1 with the ten longest calls and shows it as text.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh program
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build --target longstays longstays-view make-sample-bbs
# sample/ is this script's own folder: a second try writes the sample over it.
build/make-sample-bbs --force sample
(cd sample && SYSTEM="$PWD/system" ../build/longstays 1 bulletin.txt 10)
build/longstays-view --text sample/bulletin.txt
