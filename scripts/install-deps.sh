#!/usr/bin/env bash
# Installs what Tarnwell's builds and tests need on Debian 12: the native and mingw-w64
# compilers, clang with libFuzzer and its sanitizer runtimes for the fuzz targets, GoogleTest,
# Wine (32-bit, with the GnuTLS its Schannel sits on) with Xvfb, OpenSSL for the native TLS
# and libcurl for the native WinHTTP,
# Dovecot for the POP3 and IMAP tests, sox and zip for the Windows package, and the fonts Wine draws
# mail in every script with (DejaVu for Greek, Cyrillic, Hebrew and Arabic, WenQuanYi Micro
# Hei for Chinese, Japanese and Korean; not Noto, which would become Wine's default font and
# turn Hebrew and Arabic into boxes).
# Idempotent and non-interactive; it only calls apt-get when something is missing.
set -euo pipefail

packages=(
  cmake ninja-build g++ make pkg-config
  clang libclang-rt-14-dev
  googletest libgtest-dev
  g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix binutils-mingw-w64-i686
  wine wine32:i386 fonts-wine xvfb xauth x11-utils xdotool imagemagick
  dovecot-pop3d dovecot-imapd procps iproute2 util-linux openssl xxd
  libssl-dev libgnutls30:i386 libcurl4-openssl-dev
  sox zip unzip
  # the Windows package's installer (NSIS) and its guide as HTML (python3-markdown)
  nsis python3-markdown
  # the fonts Wine draws every script with
  fonts-dejavu-core fonts-wqy-microhei fonts-symbola
)

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi

if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $sudo dpkg --add-architecture i386
  need_update=1
fi

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

if [ "${#missing[@]}" -gt 0 ] || [ -n "${need_update:-}" ]; then
  echo "Installing: ${missing[*]}"
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" >/dev/null
fi
