#!/bin/bash
# Inside a fresh Debian 12 root (tools/fresh-root.sh), the packages in
# /mnt/share: installs them with apt as a user would, then, as a user with
# nothing but the samples, opens every sample through gdk-pixbuf's
# thumbnailer, the MIME database (by name and by content), Qt 5, Qt 6,
# Pillow and fcview; then purges them and compares the root's files and
# caches with what they were before. Ends with "packages: N passed, N failed".
set -uo pipefail
export DEBIAN_FRONTEND=noninteractive
passed=0
failed=0
# check NAME COMMAND...: one check, passed when the command succeeds.
check() {
  local name=$1
  shift
  if "$@" >/tmp/check.log 2>&1; then
    passed=$((passed + 1))
    echo "$name: passed"
  else
    failed=$((failed + 1))
    echo "$name: FAILED"
    tail -15 /tmp/check.log | sed 's/^/  /'
  fi
}
as_user() { runuser -u tester -- env HOME=/home/tester "$@"; }

# The root's files (outside apt's and dpkg's own records, logs, caches and homes) and
# the two caches the packages' triggers rebuild.
loaders_cache=/usr/lib/x86_64-linux-gnu/gdk-pixbuf-2.0/2.10.0/loaders.cache
snapshot() {
  find / -xdev \( -path /proc -o -path /sys -o -path /dev -o -path /run -o -path /tmp -o -path /mnt \
    -o -path /var/cache -o -path /var/lib/dpkg -o -path /var/lib/apt -o -path /var/log -o -path /root -o -path /home \) -prune \
    -o -print | sort >"/tmp/$1.files"
  (sha256sum "$loaders_cache" && find /usr/share/mime -type f | sort | xargs sha256sum) >"/tmp/$1.caches"
  installed >"/tmp/$1.packages"
}
installed() { dpkg-query -W -f '${db:Status-Abbrev} ${Package}\n' | awk '$1 == "ii" {print $2}' | sort; }
export -f installed

# What the checks use, installed first: the thumbnailer, GIO's file
# information, PyQt 5 and 6, man. The user and the samples (no build output).
apt-get update -q >/dev/null || exit 1
apt-get install -y -q --no-install-recommends libgdk-pixbuf2.0-bin libglib2.0-bin python3-pyqt5 python3-pyqt6 \
  man-db >/tmp/tools.log 2>&1 || { tail -20 /tmp/tools.log; exit 1; }
useradd -m tester
work=/tmp/user
mkdir -p "$work"
cp samples/*.ipf samples/*.ipq samples/*.mcg tests/packages/compare.py "$work/"
chown -R tester: "$work"
snapshot before

packages=()
for deb in /mnt/share/*.deb; do packages+=("$(dpkg-deb -f "$deb" Package)"); done
check install apt-get install -y -q /mnt/share/*.deb

check fcview-on-path as_user bash -c '[ "$(command -v fcview)" = /usr/bin/fcview ]'
check man-page as_user bash -c 'man -P cat fcview | grep -q "fcview convert \[--mode N | --all-frames\]"'
# type_is FILE TYPE: the MIME database gives FILE that type (GIO reads the content where the name says nothing).
type_is() { as_user gio info -a standard::content-type "$1" | grep -qx "  standard::content-type: $2"; }
cd "$work" || exit 1
for sample in *.ipf *.ipq *.mcg; do
  name=${sample%.*} extension=${sample##*.}
  cp "$sample" "$name" && chown tester: "$name"
  check "thumbnail-$sample" as_user bash -c "gdk-pixbuf-thumbnailer -s 128 'file://$work/$sample' '$name-thumb.png' &&
    python3 -c 'from PIL import Image; import sys; size = Image.open(sys.argv[1]).size; assert 0 < max(size) <= 128, size' '$name-thumb.png'"
  check "mime-$sample" type_is "$sample" "image/x-fc-$extension"
  check "mime-content-$name" type_is "$name" "image/x-fc-$extension"
  check "fcview-convert-$sample" as_user fcview convert "$sample" "$name.png"
  for reader in qt5 qt6; do
    check "$reader-$sample" as_user /usr/bin/python3 compare.py "$reader" "$sample" "$name.png"
  done
  check "fcview-frames-$sample" as_user fcview convert --all-frames "$sample" "$name-frame.png"
  check "python-$sample" as_user bash -c "/usr/bin/python3 compare.py pillow '$sample' $name-frame*.png"
done
cd /root/fc-susie || exit 1

check purge apt-get purge -y -q "${packages[@]}"
# Then what apt brought with them: the root's packages as before.
check purge-dependencies bash -c 'apt-get purge -y -q $(installed | comm -13 /tmp/before.packages -)'
snapshot after
check purge-leaves-no-file diff /tmp/before.files /tmp/after.files
check purge-restores-caches diff /tmp/before.caches /tmp/after.caches
echo "packages: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
