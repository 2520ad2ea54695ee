#!/bin/bash
# The Windows installer under the 64-bit Wine, in prefixes of its own:
#   tests/msi/run.sh
# Builds the package twice (the project's version and the next one), then:
# installs it; finds its files, Start-menu entries and its entry in "Apps &
# features"; compares the registry with what the decoders' DllRegisterServer
# writes in another fresh prefix; opens every test picture through the
# installed decoder with the WIC test programs; uninstalls and finds nothing
# of the product left; installs the older version, upgrades it and finds one
# product, the newer. Expects tools/build.sh win32 win64 (the DLLs, fcview.exe
# and wic_tests.exe). Prints a line per check and ends with the line
# "msi: N passed, M failed"; a non-zero status on any failure.
set -uo pipefail
cd "$(dirname "$0")/../.."
source tools/emulation/kernel.sh
out=$PWD/build/msi/test
logs=build/test-logs/msi
rm -rf "$out" && mkdir -p "$out" "$logs"
passed=0
failed=0
started=$SECONDS

# check NAME COMMAND...: one check, its output in the log folder.
check() {
  local name=$1
  shift
  if "$@" >"$logs/$name.log" 2>&1; then
    passed=$((passed + 1))
    echo "msi-$name: passed"
  else
    failed=$((failed + 1))
    echo "msi-$name: FAILED"
    tail -15 "$logs/$name.log"
  fi
}
finish() {
  echo "msi: took $((SECONDS - started)) s"
  echo "msi: $passed passed, $failed failed"
  [ "$failed" -eq 0 ]
  exit
}

# The 64-bit Wine, a server kept alive for each prefix and ended at exit. Its
# 32-bit half, for the 32-bit decoder and WIC program in the same prefix: the
# system's own where it has one (then plain `wine` starts both widths), else
# the 32-bit Wine of the emulation's i386 sysroot (tools/emulation/), which the
# 64-bit Wine starts as its 32-bit loader through WINELOADER. Without either,
# only the 64-bit side is tested, and that is said.
source tools/emulation/paths.sh
wine64=/usr/lib/wine/wine64
wine32=none
loader=()
if fc_host_wine32; then
  wine64=wine
  wine32=system
elif [ -x "$FC_SYSROOT/usr/lib/wine/wine" ] && tools/emulation/session.sh begin $$ "$PWD" >"$logs/session.log" 2>&1; then
  wine32=sysroot
  mkdir -p "$out/loader"
  printf '#!/bin/sh\nexec /usr/lib/wine/wine64 "$@"\n' >"$out/loader/wine64"
  cat >"$out/loader/wine" <<EOF
#!/bin/bash
# The sysroot's 32-bit Wine with the Wine variables of its caller (the server's socket among them).
pass=(PATH=/usr/bin:/bin HOME=/root LD_PRELOAD=$FC_PRELOAD)
while IFS= read -r -d '' entry; do
  case "\${entry%%=*}" in WINE* | DISPLAY | XAUTHORITY | LC_ALL | LANG) pass+=("\$entry") ;; esac
done < <(env -0)
exec chroot "$FC_SYSROOT" /usr/bin/env -i "\${pass[@]}" /bin/sh -c 'cd "\$1" && shift && exec "\$@"' sh "\$PWD" /usr/lib/wine/wine "\$@"
EOF
  chmod +x "$out/loader/wine" "$out/loader/wine64"
  # WINEDLLPATH: where the 64-bit Wine finds the 32-bit DLLs it puts in a new prefix.
  loader=(WINELOADER="$out/loader/wine64" WINEDLLPATH="$FC_SYSROOT/usr/lib/i386-linux-gnu/wine")
else
  echo "msi: no 32-bit Wine here (neither the system's nor the i386 sysroot's): the 32-bit decoder is installed but not opened"
fi
prefixes=()
in_prefix() {
  local prefix=$1
  shift
  env WINEPREFIX="$prefix" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" "${loader[@]}" "$@"
}
new_prefix() {
  mkdir -p "$1"
  prefixes+=("$1")
  in_prefix "$1" wineserver -p 300
  in_prefix "$1" "$wine64" wineboot -i >/dev/null 2>&1
}
end_prefixes() {
  for prefix in "${prefixes[@]}"; do in_prefix "$prefix" wineserver -k >/dev/null 2>&1; done
  [ "$wine32" = sysroot ] && { sleep 1; tools/emulation/session.sh end $$ >/dev/null 2>&1; }
}
trap end_prefixes EXIT

version=$(grep -oP '^project\(\S+ VERSION \K[0-9.]+' CMakeLists.txt)
next=${version%.*}.$((${version##*.} + 1))
build_start=$SECONDS
if ! installer/build-msi.sh "$out/fc-$version.msi" >"$logs/build.log" 2>&1 ||
   ! installer/build-msi.sh "$out/fc-$next.msi" "$next" >>"$logs/build.log" 2>&1; then
  cat "$logs/build.log"
  failed=1
  finish
fi
echo "msi: both packages built in $((SECONDS - build_start)) s"

codec_class='CLSID\{97CF0E55-9EC8-4C70-B0F0-F254AEB9A164}'
codec_instance='CLSID\{7ED96837-96F0-4812-B211-F13C24117ED3}\Instance\{97CF0E55-9EC8-4C70-B0F0-F254AEB9A164}'
# The decoder's keys in one registry view (32 or 64) as sorted lines
# "view key | name | type | data", the decoder's folder left out of its path.
codec_keys() {
  local prefix=$1 view=$2 key
  for key in "$codec_class" "$codec_instance" .ipf .ipq .mcg .clm; do
    in_prefix "$prefix" "$wine64" reg query "HKLM\\Software\\Classes\\$key" /s /reg:"$view" 2>/dev/null || true
  done | tr -d '\r' | sed -E 's/\\Wow6432Node//I; s/^( +\(Default\) +REG_SZ +).*\\(PalvoWic\.dll)$/\1\2/I' |
    awk -v view="$view" '/^HKEY_/ { key = $0; print view " " key; next }
                         /^ / { sub(/^ +/, ""); gsub(/    /, " | "); print view " " key " | " $0 }' | sort
}
both_views() { codec_keys "$1" 64 && codec_keys "$1" 32; }
# The views this machine can compare: the 32-bit one only with a 32-bit Wine.
compared_views() { if [ "$wine32" = none ]; then codec_keys "$1" 64; else both_views "$1"; fi; }

# The uninstall entry of every product of ours: "name | version | publisher".
products() {
  in_prefix "$1" "$wine64" reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s 2>/dev/null | tr -d '\r' |
    awk '/^HKEY_/ { if (name ~ /F&C plug-ins/) print name " | " version " | " publisher; name = version = publisher = "" }
         $1 == "DisplayName" { sub(/.*REG_SZ +/, ""); name = $0 }
         $1 == "DisplayVersion" { sub(/.*REG_SZ +/, ""); version = $0 }
         $1 == "Publisher" { sub(/.*REG_SZ +/, ""); publisher = $0 }
         END { if (name ~ /F&C plug-ins/) print name " | " version " | " publisher }'
}

# Every file and folder of the prefix's C: drive but the temporary ones, Wine's
# caches of system .inf files and the system's own folders (Windows Installer
# keeps its empty cache folder C:\windows\Installer).
drive_files() {
  (cd "$1/drive_c" && find . -not -ipath '*/temp/*' -not -name '*.pnf' \( -type f -o -not -path './windows/*' \) | sort)
}

# The reference: DllRegisterServer of both decoders in a fresh prefix, the
# 32-bit one where a 32-bit Wine shares the prefix.
reference=$out/reference
new_prefix "$reference"
in_prefix "$reference" "$wine64" regsvr32 /s build/win64/bin/PalvoWic.dll
[ "$wine32" = none ] || in_prefix "$reference" "$wine64" 'C:\windows\syswow64\regsvr32.exe' /s build/win32/bin/PalvoWic.dll
compared_views "$reference" >"$out/reference.keys"

# A file of this machine as Windows programs name it.
windows_path() { printf 'Z:%s' "${1//\//\\}"; }
prefix=$out/installed
new_prefix "$prefix"
drive_files "$prefix" >"$out/files-before"
msiexec() { in_prefix "$prefix" "$wine64" msiexec "$@" /qn; }

# Installed: every file where it belongs, byte for byte; the Start menu's three
# entries; the product in "Apps & features".
installed_files() {
  local programs="$prefix/drive_c/Program Files/FC Susie Plugins" menu
  # The machine's Start menu on Windows; Wine's msiexec puts it in the user's.
  menu=$(find "$prefix/drive_c" -type d -path '*/Start Menu/Programs/F&C plug-ins for Susie' | head -1)
  echo "Start menu: $menu"
  local pairs=("$programs/PalvoWic.dll" build/win64/bin/PalvoWic.dll
               "$prefix/drive_c/Program Files (x86)/FC Susie Plugins/PalvoWic.dll" build/win32/bin/PalvoWic.dll
               "$programs/fcview.exe" build/win64/bin/fcview.exe
               "$programs/README-en.txt" tools/package/guide-en.txt "$programs/README-ja.txt" tools/package/guide-ja.txt
               "$programs/LICENSE.txt" LICENSE "$programs/CHANGES.txt" CHANGES.txt)
  local name
  for name in Palvo Merun Dosek; do
    pairs+=("$programs/Plug-ins/$name.spi" "build/win32/bin/$name.spi" "$programs/Plug-ins/$name.sph" "build/win64/bin/$name.sph")
  done
  for ((i = 0; i < ${#pairs[@]}; i += 2)); do
    cmp "${pairs[i]}" "${pairs[i + 1]}" || return 1
  done
  for name in 'Plug-ins folder' 'User guide' 'User guide (Japanese)'; do
    [ -n "$menu" ] && [ -s "$menu/$name.lnk" ] || { echo "no Start-menu entry $name"; return 1; }
  done
}
product_is() { [ "$(products "$prefix")" = "$1" ] || { products "$prefix"; return 1; }; }
publisher="The authors of the F&C plug-ins for Susie"

# The registry holds what DllRegisterServer writes, in each view it was asked of.
registry_as_registered() {
  grep -q 'InprocServer32 | (Default) | REG_SZ | PalvoWic.dll$' "$out/reference.keys" || { echo "no reference"; return 1; }
  compared_views "$prefix" | diff "$out/reference.keys" -
}

# The WIC test program of one width, alone in a folder with Palvo (the colours
# it compares with) but no decoder beside it: the decoder comes from the
# registry, as in any program.
wic_program() {
  local bits=$1 filter=$2 folder=$out/wic$1 extension=sph
  [ "$bits" = 32 ] && extension=spi
  mkdir -p "$folder"
  cp "build/win$bits/bin/wic_tests.exe" "build/win$bits/bin/Palvo.$extension" "$folder/"
  in_prefix "$prefix" "$wine64" "$folder/wic_tests.exe" --gtest_filter="$filter"
}
opens_every_picture='WicRegistered.*:-WicRegistered.RegistryNamesThisCodec'

check install msiexec /i "$(windows_path "$out/fc-$version.msi")"
check files installed_files
check apps-and-features product_is "F&C plug-ins for Susie | $version | $publisher"
check registry registry_as_registered
check wic64 wic_program 64 "$opens_every_picture"
[ "$wine32" = none ] || check wic32 wic_program 32 "$opens_every_picture"

# Uninstalled: no file or folder of the product on the drive, no key of the decoder in
# either view, no product entry; WIC opens none of the pictures.
no_file_left() { drive_files "$prefix" | diff "$out/files-before" -; }
no_key_left() { [ -z "$(both_views "$prefix")$(products "$prefix")" ] || { both_views "$prefix"; products "$prefix"; return 1; }; }
check uninstall msiexec /x "$(windows_path "$out/fc-$version.msi")"
check no-file-left no_file_left
check no-key-left no_key_left
check wic64-unregistered wic_program 64 'WicUnregistered.*'
[ "$wine32" = none ] || check wic32-unregistered wic_program 32 'WicUnregistered.*'

# Upgraded: the older version, then the newer over it: one product, the newer,
# with its files and the decoder's keys.
upgraded() {
  msiexec /i "$(windows_path "$out/fc-$version.msi")" && msiexec /i "$(windows_path "$out/fc-$next.msi")" &&
    product_is "F&C plug-ins for Susie | $next | $publisher" && installed_files && registry_as_registered
}
check upgrade upgraded
finish
