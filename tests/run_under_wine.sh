#!/usr/bin/env bash
# Runs a program of a Windows build under Wine for ctest: the toolchain's emulator, for the unit
# tests and their listing. Wine, rarely and only on a busy machine, ends with status 1 before the
# program starts, having written nothing; a test program always writes before it ends, so such a
# run is tried again, twice at most, and said on standard error. Any other run's output and
# status are the program's own.
#
#   bash tests/run_under_wine.sh PROGRAM [ARG ...]
set -u
out=$(mktemp)
err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
for try in 1 2 3; do
  WINEDEBUG=-all wine "$@" >"$out" 2>"$err" </dev/null
  status=$?
  if [ "$status" -ne 1 ] || [ -s "$out" ] || [ -s "$err" ] || [ "$try" -eq 3 ]; then break; fi
  echo "run_under_wine: Wine ended with 1 and wrote nothing: the run is tried again" >&2
done
cat "$out"
cat "$err" >&2
exit "$status"
