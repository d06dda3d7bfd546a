#!/usr/bin/env bash
# The Windows build's tests, on Linux: cross-builds longstays with MinGW-w64 (warnings as errors),
# runs its unit tests under Wine through ctest, runs the native build's end-to-end tests against
# longstays.exe, and checks that longstays.exe writes what the Linux build writes, byte for byte,
# and its zip. The 64-bit build (win64, the default) or the 32-bit one (win32), whose Wine prefixes
# are 32-bit Windows ones.
#
#   bash tests/windows_stage.sh WINDOWS_BUILD_DIR NATIVE_BUILD_DIR [win64|win32]
#
# NATIVE_BUILD_DIR must hold a built native configuration (its test binary and tools).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
windows=$(realpath -m "$1")
native=$(realpath "$2")
jobs=$(nproc 2>/dev/null || echo 2)
unprivileged=65534
arch=${3:-win64}
case $arch in
  win64) toolchain=mingw-w64-x86_64 name=windows loader=/usr/lib/wine/wine64 objdump=x86_64-w64-mingw32-objdump ;;
  win32)
    toolchain=mingw-w64-i686 name=win32 loader=/usr/lib/wine/wine objdump=i686-w64-mingw32-objdump
    # Every prefix is made for 32-bit Windows alone, as the machines this build is for are.
    export WINEARCH=win32
    ;;
  *)
    echo "usage: bash tests/windows_stage.sh WINDOWS_BUILD_DIR NATIVE_BUILD_DIR [win64|win32]" >&2
    exit 2
    ;;
esac

export WINEDEBUG=-all
# Wine runs a user's programs only in a prefix that user owns, with a server of that user: one
# for whoever runs the tests, and one for the ordinary user that the read-only case drops to
# when this is root.
WINEPREFIX="$windows/wine-$(id -u)"
export WINEPREFIX
users=(self)
# That user's prefix lies in a folder of its own under the temporary folder, since it may not
# reach the build folder (a clone in root's home, mode 0700).
unprivileged_home=
if [ "$(id -u)" -eq 0 ]; then
  unprivileged_home=$(mktemp -d "${TMPDIR:-/tmp}/longstays-wine-XXXXXX")
  chmod 755 "$unprivileged_home"
  export LONGSTAYS_WINEPREFIX_65534="$unprivileged_home/wine-$unprivileged"
  users+=(unprivileged)
fi

as_user() {
  local user=$1
  shift
  if [ "$user" = self ]; then
    env WINEPREFIX="$WINEPREFIX" "$@"
  else
    setpriv --reuid=$unprivileged --regid=$unprivileged --clear-groups \
      env HOME="$LONGSTAYS_WINEPREFIX_65534" WINEPREFIX="$LONGSTAYS_WINEPREFIX_65534" "$@"
  fi
}

prefix_of() { [ "$1" = self ] && echo "$WINEPREFIX" || echo "$LONGSTAYS_WINEPREFIX_65534"; }

unpacked=
loaders=
stop_wine() {
  for user in "${users[@]}"; do as_user "$user" wineserver -k >/dev/null 2>&1 || true; done
  [ -z "$unprivileged_home" ] || rm -rf "$unprivileged_home"
  [ -z "$unpacked" ] || rm -rf "$unpacked"
  [ -z "$loaders" ] || rm -rf "$loaders"
}
trap stop_wine EXIT

# Debian's wine starts every program through the 32-bit loader once wine32 is installed beside
# wine64, 64-bit ones too, and a break sent to the process it started then never reaches a
# 64-bit program. The stage starts its machine's own loader (Debian's wine64 or wine, where they
# are): a `wine` of its own at the front of PATH, in a folder every user of the stage may reach.
loaders=$(mktemp -d "${TMPDIR:-/tmp}/longstays-wine-loader-XXXXXX")
chmod 755 "$loaders"
if [ -x "$loader" ]; then
  printf '#!/bin/sh\nexport WINELOADER=%s\nexec %s "$@"\n' "$loader" "$loader" >"$loaders/wine"
  chmod 755 "$loaders/wine"
  export PATH="$loaders:$PATH"
fi

# The server inherits the limits of whoever starts it, and its helpers keep the first client's
# output open: it is started here, with every soft limit raised to its hard one, its output in a
# log rather than on CI's pipes, and a first program run that finishes making the prefix.
start_wine() {
  local user=$1 prefix
  prefix=$(prefix_of "$user")
  mkdir -p "$prefix"
  [ "$user" = self ] || chown "$unprivileged:$unprivileged" "$prefix"
  if ! (
    for limit in -c -d -f -m -n -s -t -v -x; do ulimit -S "$limit" "$(ulimit -H "$limit")" 2>/dev/null || true; done
    as_user "$user" wineserver -p && as_user "$user" timeout 120 wine cmd /c exit
  ) </dev/null >"$prefix.log" 2>&1; then
    echo "$name: set-up failure: Wine does not start for $user in $prefix; its output:" >&2
    cat "$prefix.log" >&2
    exit 1
  fi
}

echo "=== $name: the workbook's libraries, from Debian's sources"
bash "$root/tools/windows-libs.sh" "$windows/libs" "$arch"

echo "=== $name: cross-build"
cmake -S "$root" -B "$windows" -G Ninja -DLONGSTAYS_WERROR=ON \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/$toolchain.cmake" -DLONGSTAYS_WINDOWS_LIBS="$windows/libs" >/dev/null
cmake --build "$windows" -j "$jobs"

for user in "${users[@]}"; do start_wine "$user"; done

echo "=== $name: unit tests under Wine"
ctest --test-dir "$windows" -j "$jobs" --output-on-failure --timeout 120

echo "=== $name: end-to-end tests of longstays.exe"
# The cases that depend on Linux alone are skipped and say so ("Linux-only: ..."); the whole runs
# of longstays-view and longstays-calls (E2eView, E2eCalls) run the native build's companions, so
# they are the native build's alone.
LONGSTAYS_TEST_PROGRAM="wine $windows/longstays.exe" \
  ctest --test-dir "$native" -j "$jobs" --output-on-failure --timeout 120 \
  -R '^E2e' -E '^E2e(View|Calls)\.'

echo "=== $name: same bytes as the Linux build"
bash "$root/tests/same_bytes.sh" "$native" "$windows"

echo "=== $name: the zip package"
(cd "$windows" && cpack -G ZIP >/dev/null)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$windows/CMakeCache.txt")
package=$windows/longstays-$version-$arch
# The 32-bit zip's folder and program have 8.3 names, which the DOS machine's batch files call.
if [ "$arch" = win32 ]; then folder=LSTAYS program=LSTAYS.EXE; else folder=longstays-$version-win64 program=longstays.exe; fi
unpacked=$(mktemp -d)
(cd "$unpacked" && cmake -E tar xf "$package.zip")
held=$(find "$unpacked" -mindepth 1 -maxdepth 1 -printf '%f ')
[ "$held" = "$folder " ] ||
  { echo "$name: $(basename "$package").zip holds $held, not the one folder $folder" >&2; exit 1; }
top=$unpacked/$folder
for file in "$program" longstays-view.exe longstays-calls.exe README.txt LICENSE.txt \
  longstays.txt longstays-view.txt longstays-calls.txt longstays-safety.txt docs/windows.md \
  docs/sample.png; do
  [ -s "$top/$file" ] || { echo "$name: $file is missing from $(basename "$package").zip" >&2; exit 1; }
done
for file in README.md LICENSE; do
  [ ! -e "$top/$file" ] || { echo "$name: the zip holds $file, not only its .txt" >&2; exit 1; }
done
cmp -s "$top/docs/sample.png" "$root/docs/sample.png" ||
  { echo "$name: the zip's docs/sample.png is not README's picture" >&2; exit 1; }
# The texts read on Windows, every one of the zip: every line ends in CR LF.
manuals=(longstays.txt longstays-view.txt longstays-calls.txt longstays-safety.txt)
while IFS= read -r -d '' file; do
  if [ "$(tr -cd '\n' <"$file" | wc -c)" -ne "$(grep -c $'\r$' "$file")" ]; then
    echo "$name: ${file#"$top/"} in the zip has lines that do not end in CR LF" >&2
    exit 1
  fi
done < <(find "$top" -type f \( -name '*.txt' -o -name '*.md' \) -print0)
for file in longstays.txt longstays-view.txt; do
  grep -qF '@CLS@' "$top/$file" || { echo "$name: $file in the zip does not show @CLS@" >&2; exit 1; }
done
# README.txt is the zip's own, a Windows one: nothing of Linux's.
if grep -n -E -e 'try-sample|/dev/stdout|man longstays|\]\(|crontab|systemd' "$top/README.txt" >&2; then
  echo "$name: README.txt in the zip is not a Windows README (the lines above)" >&2
  exit 1
fi
# The manuals' examples are Windows commands, and none names what the Windows build lacks; every
# program the texts name by its path is this zip's own.
for file in "${manuals[@]}"; do
  if grep -n -i -E -e '--png|/dev/stdout|crontab' "$top/$file" >&2; then
    echo "$name: $file in the zip names what Windows has not (the lines above)" >&2
    exit 1
  fi
done
for file in "${manuals[@]}" README.txt; do
  if tr -d '\r' <"$top/$file" | grep -o -E 'C:\\BBS\\[^ \\]+\\[^ \\]+\.(exe|EXE)' |
    grep -v -x -E "C:\\\\BBS\\\\$folder\\\\($program|longstays-(view|calls)\.exe)" >&2; then
    echo "$name: $file in the zip names programs outside its folder $folder (the lines above)" >&2
    exit 1
  fi
done
grep -qF 'schtasks /Create' "$top/longstays.txt" ||
  { echo "$name: longstays.txt in the zip gives no Task Scheduler example" >&2; exit 1; }
grep -qF 'schtasks /Create' "$top/README.txt" ||
  { echo "$name: README.txt in the zip gives no Task Scheduler example" >&2; exit 1; }
grep -qF '%TEMP%' "$top/longstays-view.txt" ||
  { echo "$name: longstays-view.txt in the zip gives no preview through a file" >&2; exit 1; }
# The DOS host's event: the 32-bit README.txt calls the program by a path of 8.3 names alone.
if [ "$arch" = win32 ]; then
  event=$(tr -d '\r' <"$top/README.txt" | sed -n "/^A DOS HOST'S OWN EVENT\$/,/^[0-9A-Z][0-9A-Z -]*\$/p" |
    sed -n -E 's/^ +(C:\\BBS\\LSTAYS\\LSTAYS\.EXE) .*/\1/p' | head -n 1)
  [ -n "$event" ] || { echo "$name: README.txt gives no DOS host event in 8.3 names" >&2; exit 1; }
  mapfile -t parts < <(tr "\\\\" '\n' <<<"${event#C:\\}")
  for part in "${parts[@]}"; do
    [[ $part =~ ^[A-Z0-9_]{1,8}(\.[A-Z0-9]{1,3})?$ ]] ||
      { echo "$name: the DOS host event's $part is no 8.3 name" >&2; exit 1; }
  done
fi
# The packed program runs on the sample BBS and writes the bulletin the built one writes.
"$native/make-sample-bbs" "$unpacked/bbs" >/dev/null
(cd "$unpacked/bbs" && SYSTEM="$unpacked/bbs/system" wine "$top/$program" 1 packed.txt 10 >/dev/null 2>&1 &&
  SYSTEM="$unpacked/bbs/system" wine "$windows/longstays.exe" 1 built.txt 10 >/dev/null 2>&1 &&
  cmp packed.txt built.txt) || { echo "$name: the packed $program does not run as the built one" >&2; exit 1; }
# The packed longstays-calls lists the sample's calls as the Linux build does, byte for byte, and
# writes the workbook the Linux build writes.
(cd "$unpacked/bbs" && wine "$top/longstays-calls.exe" --csv --ranked >packed.csv 2>/dev/null &&
  "$native/longstays-calls" --csv --ranked >built.csv && cmp packed.csv built.csv) ||
  { echo "$name: the packed longstays-calls.exe does not list as the Linux build" >&2; exit 1; }
if (cd "$unpacked/bbs" && wine "$top/longstays-calls.exe" --xlsx packed.xlsx >/dev/null 2>&1 &&
  "$native/longstays-calls" --xlsx built.xlsx >/dev/null 2>&1); then
  for part in xl/worksheets/sheet1.xml xl/sharedStrings.xml xl/styles.xml; do
    cmp -s <(unzip -p "$unpacked/bbs/packed.xlsx" "$part") <(unzip -p "$unpacked/bbs/built.xlsx" "$part") ||
      { echo "$name: the packed longstays-calls.exe --xlsx writes another $part" >&2; exit 1; }
  done
else
  echo "$name: the packed longstays-calls.exe writes no workbook (or the native one has no --xlsx)" >&2
  exit 1
fi
# The packed viewer's display files are the Linux build's bytes, and its text the Linux build's
# with every line ending in CR LF.
for form in --plain --ansi; do
  (cd "$unpacked/bbs" && wine "$top/longstays-view.exe" "$form" built.txt >packed.view 2>/dev/null &&
    "$native/longstays-view" "$form" built.txt >built.view && cmp -s packed.view built.view) ||
    { echo "$name: the packed longstays-view.exe $form does not write the Linux build's bytes" >&2; exit 1; }
done
(cd "$unpacked/bbs" && wine "$top/longstays-view.exe" --text built.txt >packed.view 2>/dev/null &&
  "$native/longstays-view" --text built.txt | sed 's/$/\r/' >built.view && cmp -s packed.view built.view) ||
  { echo "$name: the packed longstays-view.exe --text is not the Linux build's text in CR LF" >&2; exit 1; }
wine_path() { echo "Z:${1//\//\\}"; }
# lines_to_bat LINE...: the lines as a BAT file in the sample BBS, run.bat, with C:\BBS the sample
# BBS and the zip's folder the unpacked one.
lines_to_bat() {
  : >"$unpacked/bbs/run.bat"
  for line in "$@"; do
    line=${line//"C:\\BBS\\$folder"/$(wine_path "$top")}
    printf '%s\r\n' "${line//"C:\\BBS"/$(wine_path "$unpacked/bbs")}" >>"$unpacked/bbs/run.bat"
  done
}
run_bat() { (cd "$unpacked" && wine cmd /c "$(wine_path "$unpacked/bbs/run.bat")" >/dev/null 2>&1); }
# The run that the zip's longstays.txt gives (and docs/windows.md, for the 64-bit zip), three
# lines of a BAT file, run by Wine's cmd as written, writes the bulletin the built program writes.
mkdir "$unpacked/bbs/text"
texts=("$top/longstays.txt")
[ "$arch" = win32 ] || texts+=("$top/docs/windows.md")
for text in "${texts[@]}"; do
  mapfile -t lines < <(tr -d '\r' <"$text" | sed -E 's/^ +//' |
    grep -E "^(cd /d |set SYSTEM=|C:\\\\BBS\\\\$folder\\\\$program )")
  [ "${#lines[@]}" -eq 3 ] ||
    { echo "$name: $(basename "$text") gives no run as three BAT lines" >&2; exit 1; }
  lines_to_bat "${lines[@]}"
  rm -f "$unpacked/bbs/text/LONGSTAY.BBS"
  if ! run_bat || ! cmp -s "$unpacked/bbs/text/LONGSTAY.BBS" "$unpacked/bbs/built.txt"; then
    echo "$name: the BAT lines of $(basename "$text") do not write the bulletin:" >&2
    cat "$unpacked/bbs/run.bat" >&2
    exit 1
  fi
done
# README.txt's batch file of each node, as written: node 1's writes its bulletin and logs nothing;
# node 2's, without its Config.2, logs the failed run's status and message, and ends with it.
readme_bat() {
  tr -d '\r' <"$top/README.txt" | sed -n "/^C:\\\\BBS\\\\$1:\$/,/^[^ ]/p" | sed -n -E 's/^    //p'
}
mapfile -t lines < <(readme_bat LSTAY1.BAT)
[ "${#lines[@]}" -ge 4 ] || { echo "$name: README.txt gives no LSTAY1.BAT" >&2; exit 1; }
lines_to_bat "${lines[@]}"
if ! run_bat || ! cmp -s "$unpacked/bbs/text/LSTAY1.BBS" "$unpacked/bbs/built.txt" ||
  [ -e "$unpacked/bbs/LSTAY1.LOG" ]; then
  echo "$name: README.txt's LSTAY1.BAT does not write node 1's bulletin alone:" >&2
  cat "$unpacked/bbs/run.bat" >&2
  exit 1
fi
mapfile -t lines < <(readme_bat LSTAY2.BAT)
[ "${#lines[@]}" -ge 4 ] || { echo "$name: README.txt gives no LSTAY2.BAT" >&2; exit 1; }
lines_to_bat "${lines[@]}"
mv "$unpacked/bbs/system/Config.2" "$unpacked/bbs/Config.2"
status=0
run_bat || status=$?
if [ "$status" -ne 100 ] || ! grep -q 'node 2: status 100' "$unpacked/bbs/LSTAY2.LOG" ||
  ! grep -q 'Config.2 not found' "$unpacked/bbs/LSTAY2.LOG" || [ -e "$unpacked/bbs/text/LSTAY2.BBS" ]; then
  echo "$name: README.txt's LSTAY2.BAT does not log a failed run (status $status):" >&2
  cat "$unpacked/bbs/run.bat" "$unpacked/bbs/LSTAY2.LOG" >&2
  exit 1
fi
mv "$unpacked/bbs/Config.2" "$unpacked/bbs/system/Config.2"
# The packed programs run on Windows 7: they import from KERNEL32 and the system's C runtime
# alone, and from KERNEL32 only calls that Windows 7 has.
for exe in "$top"/*.exe; do
  imports=$("$objdump" -p "$exe")
  dlls=$(sed -n 's/^\tDLL Name: //p' <<<"$imports" | sort | tr '\n' ' ')
  [ "$dlls" = "KERNEL32.dll msvcrt.dll " ] ||
    { echo "$name: $(basename "$exe") imports from $dlls, not KERNEL32.dll and msvcrt.dll alone" >&2; exit 1; }
  newer=$(sed -n '/^\tDLL Name: KERNEL32.dll/,/^$/p' <<<"$imports" | awk 'NF == 3 && $2 ~ /^[0-9]+$/ { print $3 }' |
    grep -vxF -f <(grep -v '^#' "$root/tests/support/windows7_kernel32.txt") || true)
  [ -z "$newer" ] ||
    { echo "$name: $(basename "$exe") imports KERNEL32 calls not checked against Windows 7: $(tr "\n" " " <<<"$newer")" >&2; exit 1; }
done
echo "$name: the packed programs import only KERNEL32 calls that Windows 7 has, and msvcrt"
echo "$name: $(basename "$package").zip holds $folder with the programs, its own README.txt, its guide and picture, LICENSE.txt and the manual pages, every text in CR LF, and its BAT lines run"
