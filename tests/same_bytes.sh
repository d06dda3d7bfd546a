#!/usr/bin/env bash
# A cross build writes what the native Linux build writes: for the sample BBS and for generated
# lastcall.dat files (random, descending and equal times) with counts from none to more than
# there are, in hexadecimal, negative and invalid, both builds' bulletins, standard output,
# standard error and exit statuses must be byte for byte the same; and the cross build's
# make-sample-bbs and make-lastcall make the files that the native ones make.
#
#   bash tests/same_bytes.sh NATIVE_BUILD_DIR WINDOWS_BUILD_DIR    (Wine's server already running)
#   bash tests/same_bytes.sh NATIVE_BUILD_DIR CROSS_BUILD_DIR [LAUNCHER...]
#
# The Windows build (its programs end in .exe) runs through Wine; another machine's build runs
# through the launcher's words (e.g. qemu-aarch64 /usr/aarch64-linux-gnu/lib/ld-linux-aarch64.so.1
# --library-path /usr/aarch64-linux-gnu/lib) or, with none, on this processor (the 32-bit PC's).
set -euo pipefail
native=$(realpath "$1")
other=$(realpath "$2")
shift 2
if [ -e "$other/longstays.exe" ]; then
  launcher=(wine)
  exe=.exe
  label=Windows
else
  launcher=("$@")
  exe=
  label=${launcher[0]:-$(basename "$other")}
  label=${label#qemu-}
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export WINEDEBUG=-all

"$native/make-sample-bbs" "$scratch/sample" >/dev/null
for order in random descending equal; do
  mkdir -p "$scratch/$order"
  cp -r "$scratch/sample/system" "$scratch/$order/"
  "$native/make-lastcall" "$scratch/$order/lastcall.dat" 1000 "$order" >/dev/null
done

# The tools first: the files every comparison below starts from.
"${launcher[@]}" "$other/make-sample-bbs$exe" "$scratch/other-sample" >/dev/null
"${launcher[@]}" "$other/make-lastcall$exe" "$scratch/other-random.dat" 1000 random >/dev/null
for pair in "sample/lastcall.dat other-sample/lastcall.dat" \
  "sample/system/Config.1 other-sample/system/Config.1" \
  "random/lastcall.dat other-random.dat"; do
  read -r made other_made <<<"$pair"
  if ! cmp -s "$scratch/$made" "$scratch/$other_made"; then
    echo "same_bytes: the $label tools made another $made than the native ones"
    exit 1
  fi
done

counts=(0 1 10 40 70000 "\$0A" "\$FFFFFFFF" -5 abc)
compared=0
differ=0
for bbs in sample random descending equal; do
  cd "$scratch/$bbs"
  for count in "${counts[@]}"; do
    # The same run from each build; the bulletin name is the same, so the console is too.
    for build in linux other; do
      if [ "$build" = linux ]; then
        program=("$native/longstays")
      else
        program=("${launcher[@]}" "$other/longstays$exe")
      fi
      for try in 1 2 3; do
        status=0
        SYSTEM="$scratch/$bbs/system" "${program[@]}" 1 bulletin.txt "$count" \
          >"out.$build" 2>"err.$build" </dev/null || status=$?
        # Wine, rarely and only on a busy machine, ends with 1 without having started the program:
        # not a byte written, where longstays writes its banner first and never ends with 1.
        # Nothing ran, so nothing changed, and the same run is tried again.
        if [ "$build" = linux ] || [ "$exe" != .exe ] || [ "$status" -ne 1 ] ||
          [ -s "out.$build" ] || [ -s "err.$build" ]; then
          break
        fi
        echo "same_bytes: Wine ended with 1 and wrote nothing (try $try): the run is tried again"
      done
      echo "$status" >"status.$build"
      if [ -e bulletin.txt ]; then mv bulletin.txt "bulletin.$build"; else : >"bulletin.$build"; fi
    done
    for part in bulletin out err status; do
      compared=$((compared + 1))
      if ! cmp -s "$part.linux" "$part.other"; then
        echo "same_bytes: $bbs, count $count: the $part differs"
        cmp "$part.linux" "$part.other" || true
        differ=$((differ + 1))
      fi
    done
  done
done
if [ "$differ" -ne 0 ]; then
  echo "same_bytes: $differ of $compared outputs differ between the native and $label builds"
  exit 1
fi
echo "same_bytes: the $label build wrote what the native build wrote" \
  "(${#counts[@]} counts on 4 BBS folders; the tools' files too)"
