#!/bin/bash
# Builds the Windows installer (x64) from the Windows builds in build/win32
# and build/win64, on Debian, with msitools' wixl:
#   installer/build-msi.sh OUTPUT.msi [PRODUCT_VERSION]
# PRODUCT_VERSION (default: the project's, from the top-level CMakeLists.txt)
# is what Windows Installer compares on an upgrade; the tests build one
# package under two versions with it.
set -euo pipefail
cd "$(dirname "$0")/.."
[ $# -ge 1 ] || { echo "usage: installer/build-msi.sh OUTPUT.msi [PRODUCT_VERSION]" >&2; exit 2; }
output=$(realpath -m "$1")
version=$(grep -oP '^project\(\S+ VERSION \K[0-9.]+' CMakeLists.txt)
product_version=${2:-$version}
work=build/msi
mkdir -p "$work" "$(dirname "$output")"

# The Registry table from the decoder's own registration code (the version it
# writes is the project's, as in the DLLs).
g++ -std=c++17 -O1 -Wall -Werror -I installer/host -I . -DFC_VERSION="\"$version\"" -o "$work/codec_rows" \
  installer/host/codec_rows.cpp picture_filter/wic/win32/registration.cpp picture_filter/wic/win32/codec_ids.cpp
"$work/codec_rows" Codec64=PalvoWic64 Codec32=PalvoWic32,32 >"$work/Registry.idt"

# wixl takes sources relative to the folder it runs in (absolute ones fail).
for file in build/win32/bin/{PalvoWic.dll,Palvo.spi,Merun.spi,Dosek.spi} \
            build/win64/bin/{PalvoWic.dll,Palvo.sph,Merun.sph,Dosek.sph,fcview.exe}; do
  [ -f "$file" ] || { echo "msi: $file is missing (tools/build.sh win32 win64)" >&2; exit 1; }
done
rm -f "$output"
wixl -a x64 -D Version="$product_version" -D Top=. -D Win32Bin=build/win32/bin -D Win64Bin=build/win64/bin \
  -o "$output" installer/fc-susie-plugins.wxs 2>"$work/wixl.log" && [ -f "$output" ] ||
  { cat "$work/wixl.log" >&2; exit 1; }
# The .wxs holds no registry value (wixl would store binary ones as text): the
# table is imported whole, and with it the two standard actions that write and
# remove its rows, at their usual places in the sequence.
(cd "$work" && msibuild "$output" -i Registry.idt)
msibuild "$output" -q "INSERT INTO InstallExecuteSequence (Action, Sequence) VALUES ('RemoveRegistryValues', 2600)" \
  -q "INSERT INTO InstallExecuteSequence (Action, Sequence) VALUES ('WriteRegistryValues', 5000)"
echo "msi: $output ($product_version)"
