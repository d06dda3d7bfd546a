#!/usr/bin/env bash
# Checks what `cmake --install` and `cpack -G DEB` deliver from a build folder.
#
#   install_test.sh install BUILD   installs into a scratch prefix: both programs in bin/, both
#                                   manual pages in share/man/man1/, each page rendering without a
#                                   warning, and the installed programs running
#   install_test.sh package BUILD   makes the Debian package and reads it back with dpkg-deb
set -euo pipefail

mode=${1:?mode: install or package}
build=${2:?build folder}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# A page passes when both man-db and groff render it without a single warning.
check_page() {
  local page=$1 log
  if ! log=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null) || [ -n "$log" ]; then
    fail "man -l $page warns: $log"
  fi
  if ! log=$(groff -man -ww -z "$page" 2>&1) || [ -n "$log" ]; then
    fail "groff $page warns: $log"
  fi
  if ! MANWIDTH=80 man -l "$page" 2>/dev/null | grep -q 'EXIT STATUS'; then
    fail "man -l $page shows no EXIT STATUS section"
  fi
}

# Runs `$@`, expecting status `want` and `pattern` in what it wrote (stdout and stderr).
expect_run() {
  local want=$1 pattern=$2 out status=0
  shift 2
  out=$("$@" 2>&1) || status=$?
  [ "$status" -eq "$want" ] || fail "$* ended with $status, not $want: $out"
  grep -q -- "$pattern" <<<"$out" || fail "$* did not write '$pattern': $out"
}

install_mode() {
  for tool in man groff; do
    command -v "$tool" >/dev/null || {
      echo "FAIL: $tool is missing; install man-db (and groff-base) for this test" >&2
      exit 1
    }
  done
  local prefix=$scratch/prefix
  cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" ||
    { cat "$scratch/install.log" >&2; exit 1; }

  for program in longstays longstays-view; do
    [ -x "$prefix/bin/$program" ] || fail "bin/$program is not installed"
  done
  for page in longstays.1 longstays-view.1; do
    if [ -f "$prefix/share/man/man1/$page" ]; then
      check_page "$prefix/share/man/man1/$page"
    else
      fail "share/man/man1/$page is not installed"
    fi
  done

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
}

package_mode() {
  command -v dpkg-deb >/dev/null || { echo "FAIL: dpkg-deb is missing" >&2; exit 1; }
  (cd "$scratch" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out") \
    >"$scratch/cpack.log" 2>&1 || { cat "$scratch/cpack.log" >&2; exit 1; }
  local debs=("$scratch"/out/*.deb)
  [ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "FAIL: no single .deb made" >&2; exit 1; }
  local listing
  listing=$(dpkg-deb -c "${debs[0]}")
  for path in ./usr/bin/longstays ./usr/bin/longstays-view ./usr/share/man/man1/longstays.1 \
    ./usr/share/man/man1/longstays-view.1; do
    grep -q " $path\$" <<<"$listing" || fail "the package does not hold $path"
  done
  [ "$(dpkg-deb -f "${debs[0]}" Package)" = longstays ] || fail "package name"
  [ "$(dpkg-deb -f "${debs[0]}" Section)" = utils ] || fail "section is not utils"
  [ -n "$(dpkg-deb -f "${debs[0]}" Maintainer)" ] || fail "no maintainer"
  [ -n "$(dpkg-deb -f "${debs[0]}" Description)" ] || fail "no description"
}

case $mode in
  install) install_mode ;;
  package) package_mode ;;
  *) echo "unknown mode $mode" >&2; exit 2 ;;
esac
[ "$failures" -eq 0 ] || exit 1
echo "$mode: ok"
