#!/usr/bin/env bash
# Builds the libraries that the Windows build's longstays-calls writes its workbooks with, zlib and
# libxlsxwriter, with MinGW-w64 from Debian's own source packages, as static libraries in PREFIX,
# where the Windows toolchain files find them (LONGSTAYS_WINDOWS_LIBS). The sources come through
# apt-get source with a source list of this script's own, in a scratch folder, so that the
# machine's apt settings stay as they are; nothing is installed on the machine.
#
#   bash tools/windows-libs.sh PREFIX [win64|win32]
#
# Without the network or without apt it says so and ends with status 1; a PREFIX that already
# holds both libraries is left as it is.
set -euo pipefail
if [ $# -lt 1 ]; then
  echo "usage: bash tools/windows-libs.sh PREFIX [win64|win32]" >&2
  exit 2
fi
root=$(cd "$(dirname "$0")/.." && pwd)
prefix=$(realpath -m "$1")
case ${2:-win64} in
  win64) toolchain=mingw-w64-x86_64 host=x86_64-w64-mingw32 ;;
  win32) toolchain=mingw-w64-i686 host=i686-w64-mingw32 ;;
  *)
    echo "usage: bash tools/windows-libs.sh PREFIX [win64|win32]" >&2
    exit 2
    ;;
esac
if [ -s "$prefix/lib/libxlsxwriter.a" ] && [ -s "$prefix/lib/libz.a" ]; then
  echo "windows-libs: $prefix holds zlib and libxlsxwriter"
  exit 0
fi
command -v apt-get >/dev/null ||
  { echo "windows-libs: the sources come from Debian's archive through apt-get, which is missing" >&2; exit 1; }

scratch=$(mktemp -d "${TMPDIR:-/tmp}/longstays-windows-libs-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
# The archive's sources for the release this machine runs: its own deb lines, as deb-src.
mkdir -p "$scratch/parts" "$scratch/lists/partial" "$scratch/src"
for list in /etc/apt/sources.list.d/*.sources; do
  [ -e "$list" ] || continue
  sed 's/^Types:.*/Types: deb-src/' "$list" >>"$scratch/parts/debian.sources"
  echo >>"$scratch/parts/debian.sources"
done
if [ -f /etc/apt/sources.list ]; then
  sed -n 's/^deb \(.*\)/deb-src \1/p' /etc/apt/sources.list >"$scratch/parts/debian.list"
fi
apt=(apt-get -q -o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$scratch/parts"
  -o Dir::State::Lists="$scratch/lists" -o APT::Sandbox::User=root)
echo "windows-libs: fetching the sources of zlib and libxlsxwriter from Debian's archive"
# A third-party archive among the lists may have no sources, which fails the update: what counts
# is whether Debian's sources of the two are then found.
"${apt[@]}" update >"$scratch/apt.log" 2>&1 || true
if ! (cd "$scratch/src" && "${apt[@]}" source --download-only zlib libxlsxwriter >>"$scratch/apt.log" 2>&1); then
  cat "$scratch/apt.log" >&2
  echo "windows-libs: cannot fetch the sources" >&2
  exit 1
fi
(cd "$scratch/src" && for tarball in zlib_*.orig.tar.* libxlsxwriter_*.orig.tar.*; do tar xf "$tarball"; done)

# zlib's sources alone, into libz.a: its own build would make a DLL too, which an .exe that needs
# nothing but KERNEL32 and the C runtime must not pick up.
zlib=$(echo "$scratch"/src/zlib-*/)
mkdir -p "$prefix/lib" "$prefix/include"
echo "windows-libs: zlib for $host"
(cd "$zlib" && for source in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback \
  inffast inflate inftrees trees uncompr zutil; do
  "$host-gcc-posix" -O2 -c "$source.c" -o "$scratch/$source.o"
done)
"$host-ar" rcs "$prefix/lib/libz.a" "$scratch"/*.o
cp "$zlib/zlib.h" "$zlib/zconf.h" "$prefix/include/"

echo "windows-libs: libxlsxwriter for $host"
xlsxwriter=$(echo "$scratch"/src/libxlsxwriter-*/)
if ! cmake -S "$xlsxwriter" -B "$scratch/xlsxwriter" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/$toolchain.cmake" -DCMAKE_INSTALL_PREFIX="$prefix" \
  -DBUILD_SHARED_LIBS=OFF -DZLIB_INCLUDE_DIR="$prefix/include" -DZLIB_LIBRARY="$prefix/lib/libz.a" \
  >"$scratch/xlsxwriter.log" 2>&1 ||
  ! cmake --build "$scratch/xlsxwriter" >>"$scratch/xlsxwriter.log" 2>&1 ||
  ! cmake --install "$scratch/xlsxwriter" >>"$scratch/xlsxwriter.log" 2>&1; then
  cat "$scratch/xlsxwriter.log" >&2
  echo "windows-libs: libxlsxwriter does not build" >&2
  exit 1
fi
echo "windows-libs: $prefix holds zlib and libxlsxwriter"
