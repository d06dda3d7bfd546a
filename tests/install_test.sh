#!/usr/bin/env bash
# Checks what `cmake --install` and `cpack -G DEB` deliver from a build folder.
#
#   install_test.sh install BUILD   installs into a scratch prefix: the programs in bin/ (and the
#                                   picture helper in libexec/longstays/, which --png runs; a
#                                   prefix of the main component alone says which package draws
#                                   pictures), their
#                                   manual pages, compressed, in share/man/man1/, each rendering
#                                   without a warning and showing the display codes it
#                                   describes, the licence, changelog and the systemd examples in
#                                   share/doc/longstays/, the examples passing systemd-analyze
#                                   verify, each instance writing its own bulletin, every bulletin
#                                   name in the pages and the service 8.3, the manual's crontab
#                                   entry run as cron runs it (a failed run logged through
#                                   logger), the installed programs running, and docs/install.md's
#                                   removal leaving nothing of longstays
#   install_test.sh package BUILD SOURCE
#                                   makes the Debian packages as a packager does, from a Release
#                                   build of SOURCE with BUILD's compiler (warnings as errors):
#                                   longstays, depending on the C and C++ runtimes alone, and,
#                                   where libansilove is found, longstays-png, where libxlsxwriter
#                                   is, longstays-xlsx; reads them back with dpkg-deb, checks the
#                                   manual pages as the install's, has lintian check each (any
#                                   error or warning fails), and runs --png and --xlsx from
#                                   longstays unpacked alone (which names the package to add) and
#                                   with each; and without dpkg-shlibdeps cpack refuses
set -euo pipefail

mode=${1:?mode: install or package}
build=${2:?build folder}
source=${3:-}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# The host's display codes that each manual page shows.
declare -A page_codes=(
  [longstays.1.gz]='@CLS@ @X01 @X03 @X05 @X07'
  [longstays-view.1.gz]='@CLS@ @cls@ @X1F @X1G @X01 @X07'
  [longstays-calls.1.gz]='@X1F'
  [longstays-safety.7.gz]=''
)
# The pages that describe a bulletin's bytes, and so name its end byte.
declare -A page_describes_bulletin=([longstays.1.gz]=1 [longstays-view.1.gz]=1)

# A page passes when both man-db and groff render it without a single warning, and its header
# carries the project's version, not a placeholder of the template.
check_page() {
  local page=$1 version=$2 log
  if ! log=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null) || [ -n "$log" ]; then
    fail "man -l $page warns: $log"
  fi
  if ! log=$(zcat "$page" | groff -man -ww -z 2>&1) || [ -n "$log" ]; then
    fail "groff $page warns: $log"
  fi
  # A program's page tells how it ends; the safety page (section 7) is its reference beside it.
  if [[ $page == *.1.gz ]] && ! MANWIDTH=80 man -l "$page" 2>/dev/null | grep -q 'EXIT STATUS'; then
    fail "man -l $page shows no EXIT STATUS section"
  fi
  # The display codes and the end byte that the page describes, as a reader sees them: a template
  # fill that takes @CLS@ for a variable leaves a blank where the code stood.
  local shown code
  shown=$(MANWIDTH=80 man -l "$page" 2>/dev/null | tr -s ' \n' '  ')
  for code in ${page_codes[$(basename "$page")]}; do
    grep -qF -- "$code" <<<"$shown" || fail "man -l $page does not show $code"
  done
  if [ -n "${page_describes_bulletin[$(basename "$page")]:-}" ]; then
    grep -qF 'byte 0x01' <<<"$shown" || fail "man -l $page does not show byte 0x01"
  fi
  zcat "$page" | head -n 1 | grep -Eq "^\.TH [A-Z-]+ [17] \"[0-9]{4}-[0-9]{2}-[0-9]{2}\" \"longstays $version\"" ||
    fail "$page: header is not the version and date of the build: $(zcat "$page" | head -n 1)"
}

# The service and timer, as installed, pass systemd-analyze verify once the service names the
# installed program (the examples name /usr/bin/longstays, where the package puts it) and man
# finds the installed pages; any message fails.
check_units() {
  local examples=$1 program=$2 mandir=$3 units=$scratch/units log
  if ! command -v systemd-analyze >/dev/null; then
    echo "SKIP: systemd-analyze is missing (Debian package systemd); the units are not verified"
    return
  fi
  mkdir -p "$units"
  sed "s|/usr/bin/longstays|$program|" "$examples/longstays@.service" >"$units/longstays@.service"
  cp "$examples/longstays@.timer" "$units/"
  if ! log=$(MANPATH=$mandir systemd-analyze verify "$units/longstays@.service" \
    "$units/longstays@.timer" 2>&1) || [ -n "$log" ]; then
    fail "systemd-analyze verify of the examples: $log"
  fi
}

# Each node's instance of the service writes a bulletin of its own: the template's ExecStart=, for
# instances 1 and 2, with the installed program and /srv/bbs a sample BBS, leaves two bulletins,
# one a node, whose tables hold the same calls.
check_instances() {
  local examples=$1 program=$2 bbs=$scratch/bbs exec_start words node
  exec_start=$(sed -n 's/^ExecStart=//p' "$examples/longstays@.service")
  "$build/make-sample-bbs" "$bbs" >/dev/null
  mkdir "$bbs/text"
  for node in 1 2; do
    words=${exec_start//%i/$node}
    words=${words//\/usr\/bin\/longstays/$program}
    words=${words//\/srv\/bbs/$bbs}
    # shellcheck disable=SC2086 # the unit's command line, split at blanks as systemd splits it
    (cd "$bbs" && SYSTEM=$bbs/system $words) >/dev/null 2>&1 ||
      fail "the service's ExecStart=$exec_start fails for instance $node"
  done
  for node in 1 2; do
    [ -f "$bbs/text/LSTAY$node.BBS" ] ||
      fail "instance $node of ExecStart=$exec_start writes no text/LSTAY$node.BBS"
  done
  cmp -s "$bbs/text/LSTAY1.BBS" "$bbs/text/LSTAY2.BBS" || fail "the bulletins of nodes 1 and 2 differ"
  # A DOS host opens the bulletin of every node it can have (its Config.<node> is 8.3 itself, so
  # 1 to 999); a node of four digits is past 8.3.
  local bulletin
  bulletin=$(basename "${exec_start% *}")
  for node in 1 9 10 99 100 999; do
    is_dos_name "${bulletin//%i/$node}" ||
      fail "ExecStart=$exec_start names node $node's bulletin ${bulletin//%i/$node}, not 8.3"
  done
  ! is_dos_name "${bulletin//%i/1000}" || fail "the manual says node 1000's name is past 8.3"
}

# Whether `name` is a DOS name, 8.3: one to eight letters, digits or _~-, and a dot and one to
# three more.
is_dos_name() {
  [[ $1 =~ ^[A-Z0-9_~-]{1,8}(\.[A-Z0-9_~-]{1,3})?$ ]]
}

# Every bulletin the manual pages name, in the BBS's text folder, has a name a DOS host can open.
check_bulletin_names() {
  local page name names=0
  for page in "$@"; do
    for name in $(MANWIDTH=80 LC_ALL=C man -l "$page" 2>/dev/null | grep -oE '(/srv/bbs/)?text/[^ ),;]*[^ ),;.]'); do
      names=$((names + 1))
      is_dos_name "$(basename "$name")" || fail "$(basename "$page") names the bulletin $name, not 8.3"
    done
  done
  [ "$names" -gt 0 ] || fail "the manual pages name no bulletin in text/"
}

# The manual's crontab entry, run as cron runs it: its command line after the five time fields,
# cut at the first bare % (the rest is standard input, each further % a line end) with each \%
# made %, through sh -c. Only the BBS's folder and the program's path are this test's own; logger
# is a stand-in first on PATH that records its words and input. A good run writes and logs
# nothing; a failed one logs, and writes for cron's mail, the run's reason and its status.
check_cron() {
  local page=$1 program=$2 entry command input bbs=$scratch/cron-bbs bin=$scratch/cron-bin
  entry=$(MANWIDTH=80 LC_ALL=C man -l "$page" 2>/dev/null | grep -E '^ +30 4 \* \* \* ' | sed 's/^ *//')
  [ -n "$entry" ] || { fail "$(basename "$page") shows no nightly crontab entry"; return; }
  command=${entry#30 4 \* \* \* }
  command=${command//\\%/$'\001'}
  input=
  if [[ $command == *%* ]]; then
    input=${command#*%}
    input=${input//%/$'\n'}
    command=${command%%\%*}
  fi
  command=${command//$'\001'/%}
  input=${input//$'\001'/%}
  command=${command//\/usr\/bin\/longstays/$program}
  command=${command//\/srv\/bbs/$bbs}
  mkdir -p "$bin"
  printf '#!/bin/sh\nprintf "%%s\\n" "$@" >"%s"\ntee "%s" >&2\n' \
    "$scratch/logger.words" "$scratch/logger.input" >"$bin/logger"
  chmod +x "$bin/logger"
  "$build/make-sample-bbs" "$bbs" >/dev/null
  mkdir "$bbs/text"
  local out status=0
  out=$(cd / && PATH=$bin:$PATH sh -c "$command" 2>&1 <<<"$input") || status=$?
  if [ "$status" -ne 0 ] || [ -n "$out" ]; then
    fail "the crontab entry's good run ended with $status: $out"
  fi
  [ ! -e "$scratch/logger.words" ] || fail "the crontab entry's good run logged: $(cat "$scratch/logger.input")"
  compgen -G "$bbs/text/*.BBS" >/dev/null || fail "the crontab entry's good run wrote no bulletin"
  rm "$bbs/system/Config.1"
  out=$(cd / && PATH=$bin:$PATH sh -c "$command" 2>&1 <<<"$input") || status=$?
  [ "$(cat "$scratch/logger.words" 2>/dev/null)" = $'-s\n-t\nlongstays' ] ||
    fail "the crontab entry's failed run did not log as longstays: $(cat "$scratch/logger.words" 2>/dev/null)"
  local logged
  logged=$(cat "$scratch/logger.input" 2>/dev/null)
  grep -q "Config.1 not found" <<<"$logged" || fail "the failed run's reason is not logged: $logged"
  grep -q '^longstays ended with status 100$' <<<"$logged" ||
    fail "the failed run's status is not logged: $logged"
  grep -q '^longstays ended with status 100$' <<<"$out" || fail "the failed run writes nothing to mail: $out"
}

# Runs `$@`, expecting status `want` and `pattern` in what it wrote (stdout and stderr).
expect_run() {
  local want=$1 pattern=$2 out status=0
  shift 2
  out=$("$@" 2>&1) || status=$?
  [ "$status" -eq "$want" ] || fail "$* ended with $status, not $want: $out"
  grep -q -- "$pattern" <<<"$out" || fail "$* did not write '$pattern': $out"
}

# The package `deb` of an extra form, `package`: it depends on this `version` of longstays and on
# its library (`library`, a pattern of what follows in Depends), and holds its helper, `helper`,
# with its copyright and changelog, and nothing else.
check_extra_package() {
  local deb=$1 package=$2 helper=$3 library=$4 version=$5 depends
  depends=$(dpkg-deb -f "$deb" Depends)
  grep -q "^longstays (= $version), $library" <<<"$depends" ||
    fail "$package does not depend on this longstays and its library: $depends"
  [ "$(dpkg-deb -c "$deb" | awk '$6 ~ /[^\/]$/ {print $6}' | sort | tr '\n' ' ')" = \
    "./usr/libexec/longstays/$helper ./usr/share/doc/$package/changelog.gz ./usr/share/doc/$package/copyright " ] ||
    fail "$package holds other files: $(dpkg-deb -c "$deb")"
}

# longstays-view --png of the install at `root` (a prefix, or an unpacked package's usr/): with
# the picture helper there it writes a PNG picture; with `missing`, or where this build has no
# helper (no libansilove), it ends with the usage status and names the package to install.
check_picture_hand_off() {
  local root=$1 bulletin=$2 expect=${3:-} out status=0
  [ -n "$expect" ] || [ -e "$root/libexec/longstays/longstays-view-png" ] || expect=missing
  out=$("$root/bin/longstays-view" --png - "$bulletin" 2>&1 | head -c 8 | od -An -c | tr -d ' \n') ||
    true
  if [ "$expect" = missing ]; then
    out=$("$root/bin/longstays-view" --png "$scratch/never.png" "$bulletin" 2>&1) || status=$?
    [ "$status" -eq 2 ] || fail "$root: longstays-view --png without its helper ended with $status"
    # The package made beside this one, or, where this build made none, the library to build with.
    grep -Eq 'needs the package longstays-png, which is not installed .*: it is made with this one, apt install \./longstays-png_[0-9.]+_\*\.deb$|needs longstays-view-png, which this build did not make: build longstays with libansilove-dev installed$' \
      <<<"$out" || fail "$root: longstays-view --png does not say how to get longstays-png: $out"
    [ ! -e "$scratch/never.png" ] || fail "$root: a picture was written without the helper"
  else
    [ "$out" = '211PNG\r\n032\n' ] || fail "$root: longstays-view --png wrote no PNG picture: $out"
  fi
}

install_mode() {
  for tool in man groff; do
    command -v "$tool" >/dev/null || {
      echo "FAIL: $tool is missing; install man-db (and groff-base) for this test" >&2
      exit 1
    }
  done
  local prefix=$scratch/prefix
  # cmake --install rewrites the build's list of what it installed, which a sysop's uninstall
  # reads (xargs rm < build/install_manifest.txt): the scratch install leaves it as it found it.
  local manifest=$build/install_manifest.txt kept=$scratch/install_manifest.txt status=0
  [ ! -f "$manifest" ] || cp -p "$manifest" "$kept"
  cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" || status=$?
  [ ! -f "$manifest" ] || cp "$manifest" "$scratch/prefix_manifest.txt"
  if [ -f "$kept" ]; then mv "$kept" "$manifest"; else rm -f "$manifest"; fi
  [ "$status" -eq 0 ] || { cat "$scratch/install.log" >&2; exit 1; }

  for program in longstays longstays-view longstays-calls; do
    [ -x "$prefix/bin/$program" ] || fail "bin/$program is not installed"
  done
  local version
  version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
  for page in man1/longstays.1.gz man1/longstays-view.1.gz man1/longstays-calls.1.gz \
    man7/longstays-safety.7.gz; do
    if [ -f "$prefix/share/man/$page" ]; then
      check_page "$prefix/share/man/$page" "$version"
    else
      fail "share/man/$page is not installed"
    fi
  done
  local doc=$prefix/share/doc/longstays
  for file in copyright changelog.gz examples/longstays@.service examples/longstays@.timer; do
    [ -f "$doc/$file" ] || fail "share/doc/longstays/$file is not installed"
  done
  check_bulletin_names "$prefix"/share/man/man1/*.1.gz
  check_cron "$prefix/share/man/man1/longstays.1.gz" "$prefix/bin/longstays"
  if [ -f "$doc/examples/longstays@.service" ]; then
    check_units "$doc/examples" "$prefix/bin/longstays" "$prefix/share/man"
    check_instances "$doc/examples" "$prefix/bin/longstays"
  fi

  # The installed programs run on their own.
  local view=$prefix/bin/longstays-view
  expect_run 100 'Syntax' "$prefix/bin/longstays"
  expect_run 1 'cannot read' "$view" "$scratch/no-such-bulletin"
  expect_run 1 'cannot read' "$view" "$scratch"
  expect_run 2 'usage' "$view"
  printf '@X07@CLS@a<b @X1Ec\xC4d\r\n\x01after' >"$scratch/bulletin.txt"
  expect_run 0 '<span class="fE b1">c─d' "$view" --html "$scratch/bulletin.txt"
  expect_run 0 '^a<b c─d$' "$view" --text "$scratch/bulletin.txt"
  if "$view" --text "$scratch/bulletin.txt" | grep -q after; then
    fail "text after the end byte is shown"
  fi
  check_picture_hand_off "$prefix" "$scratch/bulletin.txt"
  # The main component alone, as the package longstays installs it: --png names the package to add.
  local main_only=$scratch/main-only
  [ ! -f "$manifest" ] || cp -p "$manifest" "$kept"
  cmake --install "$build" --prefix "$main_only" --component main >/dev/null || status=$?
  if [ -f "$kept" ]; then mv "$kept" "$manifest"; else rm -f "$manifest"; fi
  [ "$status" -eq 0 ] || fail "cmake --install --component main failed"
  [ ! -e "$main_only/libexec" ] || fail "the main component installs libexec/"
  check_picture_hand_off "$main_only" "$scratch/bulletin.txt" missing
  local calls=$prefix/bin/longstays-calls
  expect_run 2 'usage' "$calls" --bogus
  expect_run 1 'cannot read' "$calls" "$scratch/no-such-lastcall.dat"
  # One call: the host's byte, then the name as a counted string; the rest of the record zeros.
  printf '\000\012Night, Owl' >"$scratch/lastcall.dat"
  truncate -s 170 "$scratch/lastcall.dat"
  expect_run 0 '^0,"Night, Owl",' "$calls" --csv "$scratch/lastcall.dat"
  check_removal "$prefix" "$scratch/prefix_manifest.txt"
}

# docs/install.md's removal, its lines run as written on the install at `prefix` (recorded in
# `manifest`): it leaves no file and no folder of longstays, only the prefix's own folders.
check_removal() {
  local prefix=$1 manifest=$2 line left
  while IFS= read -r line; do
    line=${line//build\/install_manifest.txt/$manifest}
    # rmdir names the helpers' folders that a build without their libraries did not make.
    bash -c "${line//\/usr\/local/$prefix}" >/dev/null 2>&1 || true
  done < <(grep -E '^(xargs rm|rmdir) ' "$(dirname "$0")/../docs/install.md")
  left=$(cd "$prefix" && find . -mindepth 1 \( -type f -o -name '*longstays*' \) | sort | tr '\n' ' ')
  [ -z "$left" ] || fail "docs/install.md's removal leaves $left"
}

package_mode() {
  [ -n "$source" ] || { echo "FAIL: package mode needs the source folder" >&2; exit 1; }
  for tool in dpkg-deb lintian; do
    command -v "$tool" >/dev/null || {
      echo "FAIL: $tool is missing; bash tools/install-deps.sh tests installs it" >&2
      exit 1
    }
  done
  # The packager's build: Release, tests left out, the maintainer taken from DEBFULLNAME and
  # DEBEMAIL as Debian's tools take it (an address of the reserved .test domain: this package
  # goes nowhere).
  local compiler release=$scratch/release
  compiler=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$build/CMakeCache.txt")
  local maintainer_name="longstays package test" maintainer_address="package-test@longstays.test"
  DEBFULLNAME=$maintainer_name DEBEMAIL=$maintainer_address \
    cmake -S "$source" -B "$release" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DLONGSTAYS_TESTS=OFF -DLONGSTAYS_WERROR=ON -DCMAKE_CXX_COMPILER="$compiler" >"$scratch/configure.log" 2>&1 ||
    { cat "$scratch/configure.log" >&2; exit 1; }
  cmake --build "$release" >"$scratch/build.log" 2>&1 || { cat "$scratch/build.log" >&2; exit 1; }
  (cd "$scratch" && cpack -G DEB --config "$release/CPackConfig.cmake" -B "$scratch/out") \
    >"$scratch/cpack.log" 2>&1 || { cat "$scratch/cpack.log" >&2; exit 1; }
  local version
  version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$release/CMakeCache.txt")
  local deb png_deb xlsx_deb listing
  deb=$scratch/out/longstays_${version}_$(dpkg --print-architecture).deb
  png_deb=${deb/longstays_/longstays-png_}
  xlsx_deb=${deb/longstays_/longstays-xlsx_}
  [ -f "$deb" ] || { echo "FAIL: no $(basename "$deb") made: $(ls "$scratch/out")" >&2; exit 1; }
  # The picture package is made where the build finds libansilove (and so makes the helper), and
  # only there.
  if [ -x "$release/longstays-view-png" ]; then
    [ -f "$png_deb" ] || fail "no $(basename "$png_deb") made, though libansilove was found"
  else
    [ ! -f "$png_deb" ] || fail "$(basename "$png_deb") made without libansilove"
  fi
  # So is the workbook's package where the build finds libxlsxwriter.
  if [ -x "$release/longstays-calls-xlsx" ]; then
    [ -f "$xlsx_deb" ] || fail "no $(basename "$xlsx_deb") made, though libxlsxwriter was found"
  else
    [ ! -f "$xlsx_deb" ] || fail "$(basename "$xlsx_deb") made without libxlsxwriter"
  fi
  listing=$(dpkg-deb -c "$deb")
  for path in ./usr/bin/longstays ./usr/bin/longstays-view ./usr/share/man/man1/longstays.1.gz \
    ./usr/share/man/man1/longstays-view.1.gz ./usr/bin/longstays-calls \
    ./usr/share/man/man1/longstays-calls.1.gz ./usr/share/man/man7/longstays-safety.7.gz \
    ./usr/share/doc/longstays/copyright \
    ./usr/share/doc/longstays/changelog.gz ./usr/share/doc/longstays/examples/longstays@.service \
    ./usr/share/doc/longstays/examples/longstays@.timer; do
    grep -q " $path\$" <<<"$listing" || fail "the package does not hold $path"
  done
  ! grep -q 'libexec' <<<"$listing" || fail "the package longstays holds a helper"
  # The package's manual pages are the ones the install checks.
  local unpacked=$scratch/unpacked page
  dpkg-deb -x "$deb" "$unpacked"
  for page in man1/longstays.1.gz man1/longstays-view.1.gz man7/longstays-safety.7.gz; do
    check_page "$unpacked/usr/share/man/$page" "$version"
  done
  [ "$(dpkg-deb -f "$deb" Package)" = longstays ] || fail "package name"
  [ "$(dpkg-deb -f "$deb" Section)" = utils ] || fail "section is not utils"
  [ "$(dpkg-deb -f "$deb" Maintainer)" = "$maintainer_name <$maintainer_address>" ] ||
    fail "maintainer is not DEBFULLNAME <DEBEMAIL>: $(dpkg-deb -f "$deb" Maintainer)"
  [ -n "$(dpkg-deb -f "$deb" Description)" ] || fail "no description"
  # A headless host takes the C and C++ runtimes with longstays, and nothing more.
  local depends names name
  depends=$(dpkg-deb -f "$deb" Depends)
  grep -q '^libc6 (>= ' <<<"$depends" || fail "longstays: no versioned libc6 dependency: $depends"
  read -ra names <<<"$(sed 's/([^)]*)//g; s/[,|]/ /g' <<<"$depends")"
  for name in "${names[@]}"; do
    case $name in
      libc6 | libgcc-s1 | libstdc++6) ;;
      *) fail "longstays depends on $name, not only on the C and C++ runtimes: $depends" ;;
    esac
  done

  # lintian, with its informational tags: every error and warning fails, and so does any
  # hardening tag but one. lintian says a program lacks fortified functions when it finds no call
  # of a checking variant: the viewers make no call whose buffer size the compiler knows, and
  # under clang glibc's C++ headers fortify none of the variadic calls (snprintf, open) through
  # which longstays and longstays-calls would show it.
  local report package
  local allowed='hardening-no-fortify-functions \[usr/(bin/longstays-view|libexec/longstays/longstays-view-png)\]'
  if "$compiler" --version 2>/dev/null | grep -q clang; then
    allowed='hardening-no-fortify-functions \[usr/(bin/longstays(-view|-calls)?|libexec/longstays/longstays-(view-png|calls-xlsx))\]'
  fi
  for package in "$deb" "$png_deb" "$xlsx_deb"; do
    [ -f "$package" ] || continue
    report=$(lintian -I "$package" 2>/dev/null) || true
    grep -E '^[EW]: ' <<<"$report" && fail "lintian reports errors or warnings on $(basename "$package")"
    grep -E '^I: .*hardening-' <<<"$report" | grep -Ev "$allowed" &&
      fail "lintian reports missing hardening on $(basename "$package")"
  done

  # longstays alone: its --png names the package to install; with longstays-png, it draws.
  printf '@X07@CLS@hi\r\n\x01' >"$scratch/bulletin.txt"
  check_picture_hand_off "$unpacked/usr" "$scratch/bulletin.txt" missing
  if [ -f "$png_deb" ]; then
    check_extra_package "$png_deb" longstays-png longstays-view-png 'libansilove1 (>= ' "$version"
    dpkg-deb -x "$png_deb" "$unpacked"
    check_picture_hand_off "$unpacked/usr" "$scratch/bulletin.txt"
  fi

  # longstays alone: its --xlsx names the package to install; with longstays-xlsx, it writes.
  : >"$scratch/empty.dat"
  local status=0 out
  out=$("$unpacked/usr/bin/longstays-calls" --xlsx "$scratch/calls.xlsx" "$scratch/empty.dat" 2>&1) ||
    status=$?
  [ "$status" -eq 2 ] || fail "longstays-calls --xlsx without its helper ended with $status: $out"
  grep -Eq 'needs the package longstays-xlsx, which is not installed .*: it is made with this one, apt install \./longstays-xlsx_[0-9.]+_\*\.deb$|needs longstays-calls-xlsx, which this build did not make: build longstays with libxlsxwriter-dev installed$' \
    <<<"$out" || fail "longstays-calls --xlsx does not say how to get longstays-xlsx: $out"
  [ ! -e "$scratch/calls.xlsx" ] || fail "a workbook was written without the helper"
  if [ -f "$xlsx_deb" ]; then
    check_extra_package "$xlsx_deb" longstays-xlsx longstays-calls-xlsx '.*libxlsxwriter' "$version"
    dpkg-deb -x "$xlsx_deb" "$unpacked"
    "$unpacked/usr/bin/longstays-calls" --xlsx "$scratch/calls.xlsx" "$scratch/empty.dat" ||
      fail "longstays-calls --xlsx with longstays-xlsx failed"
    [ "$(head -c 2 "$scratch/calls.xlsx")" = PK ] || fail "longstays-calls --xlsx wrote no workbook"
  fi

  # Without dpkg-shlibdeps the dependencies cannot be computed: cpack fails and says what to
  # install, rather than make a package that depends on nothing. The program is hidden in a mount
  # namespace of the test's own, behind a file that cannot be run.
  if [ "$(id -u)" -eq 0 ] && command -v unshare >/dev/null; then
    local shlibdeps log
    shlibdeps=$(command -v dpkg-shlibdeps)
    # shellcheck disable=SC2016 # expanded by the inner shell
    if log=$(cd "$scratch" && unshare -m sh -c 'mount --bind /dev/null "$0" && exec "$@"' \
      "$shlibdeps" cpack -G DEB --config "$release/CPackConfig.cmake" -B "$scratch/no-shlibdeps" 2>&1); then
      fail "cpack made a package without dpkg-shlibdeps"
    fi
    grep -q 'dpkg-shlibdeps is missing' <<<"$log" || fail "cpack did not say dpkg-shlibdeps is missing: $log"
    ! compgen -G "$scratch/no-shlibdeps/*.deb" >/dev/null || fail "a package was left without dpkg-shlibdeps"
  else
    echo "SKIP: hiding dpkg-shlibdeps needs root and unshare"
  fi

  # With no maintainer named anywhere (no variable, no DEBFULLNAME/DEBEMAIL or NAME/EMAIL, no git
  # identity), cpack refuses to make a package rather than invent an address.
  local anonymous=$scratch/anonymous log
  env -u DEBFULLNAME -u DEBEMAIL -u NAME -u EMAIL GIT_DIR=/nonexistent GIT_CONFIG_GLOBAL=/dev/null \
    GIT_CONFIG_NOSYSTEM=1 cmake -S "$source" -B "$anonymous" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DLONGSTAYS_TESTS=OFF -DCMAKE_CXX_COMPILER="$compiler" >/dev/null 2>&1 ||
    fail "configure without a maintainer failed"
  if log=$(cd "$scratch" && cpack -G DEB --config "$anonymous/CPackConfig.cmake" \
    -B "$scratch/anonymous-out" 2>&1); then
    fail "cpack made a package without a maintainer"
  fi
  grep -q 'LONGSTAYS_PACKAGE_MAINTAINER' <<<"$log" || fail "cpack did not say how to name one: $log"
}

case $mode in
  install) install_mode ;;
  package) package_mode ;;
  *) echo "unknown mode $mode" >&2; exit 2 ;;
esac
[ "$failures" -eq 0 ] || exit 1
echo "$mode: ok"
