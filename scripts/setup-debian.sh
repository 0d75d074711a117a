#!/usr/bin/env bash
# Installs everything the builds, the Wine tests and the bench need on a fresh Debian (the
# C# compiler and sn, and widl, make the sample's assemblies and type libraries).
# Safe to run again: it only installs what is missing. fonts-wine is named on its own: it
# holds the Marlett glyphs of the title-bar buttons, which --no-install-recommends leaves out
# (the demo copies them into its prefix).
set -euo pipefail

need=(cmake g++ make ninja-build googletest libgtest-dev libgmock-dev
      mingw-w64 wine wine32 wine64 xvfb imagemagick fonts-wqy-microhei
      fonts-wine
      xdotool x11-utils clang lld clang-format clang-tidy cppcheck perl locales
      mono-mcs mono-devel mingw-w64-tools)

missing=()
for p in "${need[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
  missing+=(wine32)
fi
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO=sudo
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
# A Chinese locale: a Wine program started in it has code page 936 as its ANSI code page
# (the e2e restore of a Chinese ANSI registry file).
if ! locale -a 2>/dev/null | grep -qix 'zh_CN.utf8'; then
  $SUDO localedef -i zh_CN -f UTF-8 zh_CN.UTF-8
fi
