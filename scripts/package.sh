#!/usr/bin/env bash
# Makes the Windows package twice over: the installer build/package/tarnwell-<version>-setup.exe
# (installer/tarnwell.nsi) and the zip build/package/tarnwell-<version>-win32.zip. Both hold
# tarnwell.exe and the command-line check tarnwell-check.exe (32-bit, statically linked, so no
# DLL stands beside them, and stripped of their debug sections), README.txt for Windows users,
# chimes.wav, the sound the program looks for in its own directory, and the user guide and the
# TLS notes as HTML pages (guide.html carries its pictures inside it).
#   scripts/package.sh          builds the win32 preset and packs its two exes
#   scripts/package.sh --exe FILE --check-exe FILE --out DIR
#                               packs given exes into DIR (as the package tests do)
# Prints the installer's path, then the zip's as its last line.
set -euo pipefail
cd "$(dirname "$0")/.."

exe=""
check_exe=""
out="$PWD/build/package"
while [ $# -gt 0 ]; do
  case "$1" in
    --exe) exe=$2; shift 2 ;;
    --check-exe) check_exe=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    *) echo "usage: scripts/package.sh [--exe FILE --check-exe FILE] [--out DIR]" >&2; exit 2 ;;
  esac
done
if { [ -n "$exe" ] && [ -z "$check_exe" ]; } || { [ -z "$exe" ] && [ -n "$check_exe" ]; }; then
  echo "--exe and --check-exe go together: the package holds both programs" >&2
  exit 2
fi

if [ -z "$exe" ]; then
  scripts/install-deps.sh
  cmake --preset win32 >/dev/null
  cmake --build --preset win32 --target tarnwell tarnwell-check >/dev/null
  exe="$PWD/build/win32/app/tarnwell.exe"
  check_exe="$PWD/build/win32/check/tarnwell-check.exe"
fi

# A 32-bit exe that imports only Windows' own DLLs: a mingw runtime DLL (libgcc, libstdc++,
# libwinpthread) would be missing on the user's PC, and Windows would refuse to start it.
for program in "$exe" "$check_exe"; do
  if ! i686-w64-mingw32-objdump -f "$program" | grep -q 'file format pei-i386'; then
    echo "$program is not a 32-bit Windows program" >&2
    exit 1
  fi
  imports=$(i686-w64-mingw32-objdump -p "$program" | sed -n 's/^[[:space:]]*DLL Name: //p')
  if grep -i '^lib' <<<"$imports"; then
    echo "$program needs the DLLs above beside it; link it statically" >&2
    exit 1
  fi
  # The build keeps the debug sections in a file of their own beside the exe.
  if i686-w64-mingw32-objdump -h "$program" | grep -q ' \.debug_'; then
    echo "$program still carries its debug sections; take the stripped exe of the build" >&2
    exit 1
  fi
done

version=$(sed -n 's/^project(Tarnwell VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
stage=$(mktemp -d /tmp/tarnwell-package.XXXXXX)
trap 'rm -rf "$stage"' EXIT
cp "$exe" "$stage/tarnwell.exe"
cp "$check_exe" "$stage/tarnwell-check.exe"
scripts/make_chimes.sh "$stage/chimes.wav"
# Windows' Notepad of old shows lines only when they end in CR LF.
sed -e "s/@VERSION@/$version/" -e 's/$/\r/' docs/README-windows.txt >"$stage/README.txt"
/usr/bin/python3 scripts/make_page.py docs/guide.md "$stage/guide.html"
/usr/bin/python3 scripts/make_page.py docs/tls.md "$stage/tls.html"

mkdir -p "$out"
setup="$out/tarnwell-$version-setup.exe"
rm -f "$setup"
makensis -V2 -NOCD -DVERSION="$version" -DSTAGE="$stage" -DOUTFILE="$setup" \
  -DICON="$PWD/resources/idle.ico" installer/tarnwell.nsi >&2
echo "$setup"

zip="$out/tarnwell-$version-win32.zip"
rm -f "$zip"
(cd "$stage" && zip -q -X "$zip" tarnwell.exe tarnwell-check.exe README.txt chimes.wav guide.html tls.html)
echo "$zip"
