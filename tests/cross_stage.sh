#!/usr/bin/env bash
# The builds for other machines, on this one: cross-builds longstays (Release, warnings as errors)
# for 64-bit ARM, 32-bit ARM, the 32-bit PC and the big-endian s390x with Debian's cross
# compilers, runs each one's unit tests through ctest, runs the native build's end-to-end tests
# against each one's longstays, checks that each writes what the native build writes, byte for
# byte, and makes and checks the Debian packages of the ARM and PC builds. The ARM and s390x
# programs run under qemu-user; the 32-bit PC's run on this machine's own processor, with the C
# and C++ runtimes of Debian's i386 architecture, since qemu-i386 never returns from starting a
# thread. The machines go at once, each into a log of its own that is shown when it is done.
#
#   bash tests/cross_stage.sh CROSS_BUILDS_DIR NATIVE_BUILD_DIR
#
# NATIVE_BUILD_DIR must hold a built native configuration (its test binary and tools).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
builds=$(realpath -m "$1")
native=$(realpath "$2")
jobs=$(nproc 2>/dev/null || echo 2)
mkdir -p "$builds"

# Each machine: its toolchain file's name, Debian's name for it when it gets a package (else -),
# its qemu-user program (- where it runs here), its compiler's triplet and its dynamic loader in
# /usr/<triplet>/lib (- where it runs here). qemu-user starts a program through that loader,
# named directly, rather than with -L, which makes every absolute name look in the machine's
# library folder first, "/" among them.
machines=(
  "aarch64 arm64 qemu-aarch64 aarch64-linux-gnu ld-linux-aarch64.so.1"
  "armhf armhf qemu-arm arm-linux-gnueabihf ld-linux-armhf.so.3"
  "i386 i386 - i686-linux-gnu -"
  "s390x - qemu-s390x s390x-linux-gnu ld64.so.1"
)

# The package of `build` for `arch`: that machine's, depending on that machine's C and C++
# runtimes alone, clean to lintian, its longstays writing the bulletin the built one writes and its
# longstays-view --png naming the package that draws. A cross build finds no libansilove of the
# other machine and makes no longstays-png: that package is made by a build on the machine itself.
check_package() {
  local build=$1 arch=$2 launcher=$3 deb failures=0 name
  rm -rf "$build/package"
  (cd "$build" && cpack -G DEB -B "$build/package" >/dev/null)
  deb=$(ls "$build/package/"*.deb)
  [ "$(basename "$deb")" = "longstays_$(dpkg-deb -f "$deb" Version)_$arch.deb" ] ||
    { echo "FAIL: the packages made are not longstays alone: $deb"; failures=1; }
  echo "package: $(basename "$deb")"
  [ "$(dpkg-deb -f "$deb" Architecture)" = "$arch" ] ||
    { echo "FAIL: Architecture is $(dpkg-deb -f "$deb" Architecture), not $arch"; failures=1; }
  local depends
  depends=$(dpkg-deb -f "$deb" Depends)
  echo "package: Depends: $depends"
  grep -q '^libc6 (>= ' <<<"$depends" || { echo "FAIL: no versioned libc6 dependency"; failures=1; }
  # Every package depended on is one whose cross build for that machine is installed here: the
  # machine's own name of a library that the programs were linked with.
  local names
  read -ra names <<<"$(sed 's/([^)]*)//g; s/[,|]/ /g' <<<"$depends")"
  for name in "${names[@]}"; do
    dpkg-query -W "$name-$arch-cross" >/dev/null 2>&1 || {
      echo "FAIL: $name is not a library of $arch that the programs were linked with"
      failures=1
    }
    case $name in
      libc6 | libgcc-s1 | libstdc++6) ;;
      *) echo "FAIL: longstays depends on $name, not only on the C and C++ runtimes"; failures=1 ;;
    esac
  done
  # The same tags as the native package's check (tests/install_test.sh): no error or warning, and
  # no missing hardening but the viewer's fortified functions, of which it calls none.
  local report
  report=$(lintian -I "$deb" 2>/dev/null) || true
  grep -E '^[EW]: ' <<<"$report" && { echo "FAIL: lintian reports errors or warnings"; failures=1; }
  grep -E '^I: .*hardening-' <<<"$report" |
    grep -Ev 'hardening-no-fortify-functions \[usr/bin/longstays-view\]' &&
    { echo "FAIL: lintian reports missing hardening"; failures=1; }
  local unpacked=$build/package/unpacked
  rm -rf "$unpacked"
  dpkg-deb -x "$deb" "$unpacked"
  "$native/make-sample-bbs" "$unpacked/bbs" >/dev/null
  export SYSTEM=$unpacked/bbs/system
  # shellcheck disable=SC2086 # the launcher is words
  (cd "$unpacked/bbs" && $launcher "$unpacked/usr/bin/longstays" 1 packed.txt 10 >/dev/null 2>&1 &&
    "$native/longstays" 1 built.txt 10 >/dev/null 2>&1 && cmp packed.txt built.txt) ||
    { echo "FAIL: the packed longstays does not write the native bulletin"; failures=1; }
  local out status=0
  # shellcheck disable=SC2086 # the launcher is words
  out=$(cd "$unpacked/bbs" && $launcher "$unpacked/usr/bin/longstays-view" --png p.png packed.txt 2>&1) ||
    status=$?
  # No libansilove of another machine: the viewer says the build made no picture helper.
  if [ "$status" -ne 2 ] || ! grep -q 'build longstays with libansilove-dev installed$' <<<"$out"; then
    echo "FAIL: the packed longstays-view --png does not say how to get its helper ($status): $out"
    failures=1
  fi
  return "$failures"
}

# Everything for one machine; its output goes to its log.
run_machine() {
  local name=$1 arch=$2 qemu=$3 triplet=$4 loader=$5 build=$builds/$1
  local launcher="$qemu /usr/$triplet/lib/$loader --library-path /usr/$triplet/lib"
  local under="under $qemu"
  if [ "$qemu" = - ]; then
    launcher='' under="on this processor"
    # A C++ program, so that the probe needs both runtimes the tests do.
    local runs=true
    "$triplet-g++" -x c++ -o "$build.probe" - <<<'#include <string>
int main() { return std::string("probe").size() == 5 ? 0 : 1; }' && "$build.probe" || runs=false
    rm -f "$build.probe"
    if [ "$runs" = false ]; then
      echo "cross $name: set-up failure: this machine does not run $name programs (the i386"
      echo "architecture's libc6 and libstdc++6, tools/install-deps.sh, and a kernel that runs"
      echo "32-bit programs)"
      return 1
    fi
  fi
  echo "=== cross $name: build"
  DEBFULLNAME="longstays package test" DEBEMAIL="package-test@longstays.test" \
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLONGSTAYS_WERROR=ON \
    -DLONGSTAYS_TESTS=ON -DCMAKE_TOOLCHAIN_FILE="$root/cmake/linux-$name.cmake" >/dev/null
  cmake --build "$build" -j "$share"
  echo "=== cross $name: unit tests $under"
  ctest --test-dir "$build" -j "$share" --output-on-failure --timeout 120
  echo "=== cross $name: end-to-end tests of its longstays $under"
  # The cases qemu-user cannot run are skipped and say so ("not under qemu-user: ..."); the whole
  # runs of longstays-view and longstays-calls (E2eView, E2eCalls) are the native build's alone.
  LONGSTAYS_TEST_PROGRAM="${launcher:+$launcher }$build/longstays" \
    ctest --test-dir "$native" -j "$share" --output-on-failure --timeout 120 \
    -R '^E2e' -E '^E2e(View|Calls)\.'
  echo "=== cross $name: same bytes as the native build"
  # shellcheck disable=SC2086 # the launcher is words
  bash "$root/tests/same_bytes.sh" "$native" "$build" $launcher
  if [ "$arch" != - ]; then
    echo "=== cross $name: the $arch package"
    check_package "$build" "$arch" "$launcher"
  fi
}

# The machines share this one's processors.
share=$(((jobs + ${#machines[@]} - 1) / ${#machines[@]}))
pids=()
for machine in "${machines[@]}"; do
  read -ra fields <<<"$machine"
  run_machine "${fields[@]}" >"$builds/${fields[0]}.log" 2>&1 &
  pids+=($!)
done
failed=()
for i in "${!machines[@]}"; do
  name=${machines[$i]%% *}
  status=0
  wait "${pids[$i]}" || status=$?
  cat "$builds/$name.log"
  [ "$status" -eq 0 ] || failed+=("$name")
done
if [ ${#failed[@]} -ne 0 ]; then
  echo "cross: failed on ${failed[*]} (logs in $builds)" >&2
  exit 1
fi
echo "cross: aarch64, armhf, i386 and s390x built, tested (under qemu-user, i386 here) and writing the native bytes"
