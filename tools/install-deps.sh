#!/usr/bin/env bash
# Installs, from Debian's or Ubuntu's packages, what longstays needs on this machine, and only what
# is missing. Installing needs root: run it as root, or as a user who may use sudo.
#
#   bash tools/install-deps.sh program    the compiler and build tools, for the program alone
#   bash tools/install-deps.sh windows    also the cross compilers and groff, for the Windows zips
#   bash tools/install-deps.sh quick      also what the quick check uses (tests/run-all.sh --quick)
#   bash tools/install-deps.sh tests      also everything the whole test script uses
set -euo pipefail

# The program: a C++20 compiler, CMake and Ninja, and what cpack needs to find the Debian
# package's dependencies (dpkg-shlibdeps of dpkg-dev, and file).
program=(cmake ninja-build g++ dpkg-dev file)
# The Windows builds on Linux: the MinGW-w64 cross compilers (64-bit and 32-bit Windows), groff
# for the manuals as text, and the unpackers of the zlib and libxlsxwriter sources that
# tools/windows-libs.sh builds for the workbook.
windows=(g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix groff-base bzip2 xz-utils)
# The quick check, the g++ build and its whole suite: GoogleTest, the formatting and shell checks,
# the manual and package checks, the picture output of the viewer (and ansilove, which shows
# its ANSI bulletin as a board would), the calls' workbook with unzip to read it back and
# LibreOffice's Calc to open it and to import the CSV as the manual advises, the file systems a
# BBS folder may live on (FAT, NTFS and exFAT through FUSE, ext4, xfs and btrfs on a loop device),
# setfacl and getfacl for the bulletin's ACL, and sqlite3 and jq for the examples of
# longstays-calls's manual. Nothing of another architecture: the quick check upgrades nothing.
quick=(
  libgtest-dev clang-format shellcheck
  man-db groff-base lintian systemd
  pkg-config libansilove-dev libpng-dev zlib1g-dev ansilove
  libxlsxwriter-dev unzip libreoffice-calc-nogui
  fuse3 dosfstools fusefat ntfs-3g exfatprogs exfat-fuse e2fsprogs xfsprogs btrfs-progs
  acl
  # A second mount of the BBS folder, where the host's files have other identities and names:
  # bindfs, and a Samba share on the loopback, smbd with its streams module and smbclient to ask
  # for the 8.3 names, mounted with smbnetfs; sshfs and the ssh server for the same through ssh.
  bindfs samba samba-vfs-modules smbclient smbnetfs sshfs openssh-server
  sqlite3 jq
  # GNU time, for a program's own peak memory: a child forked from a test counts the test's.
  time
)
# The whole run besides: the second compiler and its sanitizer runtime, clang-tidy, valgrind, the
# Windows builds under Wine (the 32-bit one under wine32, a package of Debian's i386
# architecture).
tests=(
  "${quick[@]}"
  clang libclang-rt-14-dev clang-tidy
  valgrind
  "${windows[@]}" wine wine64 wine32
  # The builds for other machines (tests/cross_stage.sh): 64-bit and 32-bit ARM, the 32-bit PC
  # and the big-endian s390x, with Debian's cross compilers, run under qemu-user; the 32-bit PC's
  # run on this processor with the C and C++ runtimes of Debian's i386 architecture.
  g++-aarch64-linux-gnu g++-arm-linux-gnueabihf g++-i686-linux-gnu g++-s390x-linux-gnu qemu-user
  libc6:i386 libstdc++6:i386
)

case "${1:-tests}" in
  program) wanted=("${program[@]}") ;;
  windows) wanted=("${program[@]}" "${windows[@]}") ;;
  quick) wanted=("${program[@]}" "${quick[@]}") ;;
  tests) wanted=("${program[@]}" "${tests[@]}") ;;
  *)
    echo "usage: bash tools/install-deps.sh [program|windows|quick|tests]" >&2
    exit 2
    ;;
esac

if ! command -v dpkg-query >/dev/null || ! command -v apt-get >/dev/null; then
  echo "install-deps: this script knows Debian and Ubuntu (apt); install these by hand:" >&2
  echo "  ${wanted[*]}" >&2
  exit 1
fi

missing=()
for pkg in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: everything for '${1:-tests}' is installed"
  exit 0
fi

as_root=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null; then
    echo "install-deps: installing ${missing[*]} needs root; run this script as root" >&2
    exit 1
  fi
  echo "install-deps: installing needs root; asking sudo"
  as_root=(sudo)
fi
# wine32 and the 32-bit PC's runtimes are packages of the i386 architecture, which an amd64
# system installs beside its own once dpkg is told to (multiarch); that is done once, before the
# package lists are fetched.
if [[ " ${missing[*]} " =~ \ (wine32|[^ ]*:i386)\  ]] && [ "$(dpkg --print-architecture)" = amd64 ] &&
  ! dpkg --print-foreign-architectures | grep -qx i386; then
  echo "install-deps: adding Debian's i386 architecture for wine32 and the 32-bit PC's runtimes"
  "${as_root[@]}" dpkg --add-architecture i386
fi
# Another apt (an unattended upgrade, a second shell) may hold dpkg's lock: apt's own timeout waits
# for it, and apt says so. The package lists have a lock of their own, which apt-get update does
# not wait for: the update is tried again each second while another apt holds that one.
lock_wait=600
echo "install-deps: installing ${missing[*]}"
update_log=$(mktemp)
trap 'rm -f "$update_log"' EXIT
for try in $(seq "$lock_wait"); do
  if "${as_root[@]}" apt-get update 2>"$update_log"; then
    cat "$update_log" >&2
    break
  fi
  if ! grep -q 'Could not get lock' "$update_log" || [ "$try" -eq "$lock_wait" ]; then
    cat "$update_log" >&2
    exit 1
  fi
  [ "$try" -gt 1 ] || echo "install-deps: another apt holds the package lists' lock; waiting for it (up to $lock_wait s)"
  sleep 1
done
echo "install-deps: should another apt hold dpkg's lock, apt waits for it (up to $lock_wait s)"
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
  apt-get -o DPkg::Lock::Timeout="$lock_wait" install -y --no-install-recommends "${missing[@]}"
