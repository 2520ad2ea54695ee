#!/bin/bash
# Runs a command in a fresh, minimal Debian 12 (bookworm) amd64 root, as on a
# new machine where somebody has just cloned the project:
#   tools/fresh-root.sh [--share DIR] COMMAND [ARG...]
# The root is debootstrap's minbase with git and ca-certificates, this
# machine's package sources and trusted certificate authorities (the CA
# variables of the environment pointed at the root's own bundle), and the
# committed checkout cloned into /root/fc-susie. COMMAND runs there as root,
# with /proc, /sys and /dev mounted; --share DIR shows DIR at /mnt/share.
# Kept between runs, in FC_FRESH_ROOT_CACHE (default
# /var/cache/fc-susie-fresh-root): the pristine root as a tarball, unpacked
# afresh for every run, and apt's downloaded .deb files; nothing installed or
# built. Several roots may run at once. Exits with COMMAND's status.
# Whatever happens, every process started in the root is ended, every mount
# undone (they live in namespaces of the run's own) and the root removed
# (FC_FRESH_ROOT_KEEP=1 keeps it).
set -euo pipefail
self=$(realpath "$0")
cd "$(dirname "$self")/.."
source tools/debian-mirror.sh

cache=${FC_FRESH_ROOT_CACHE:-/var/cache/fc-susie-fresh-root}
tarball=$cache/bookworm-minbase-amd64.tar

# Inside the run's own mount and PID namespaces: the mounts (the root's
# /proc shows the root's processes only), then COMMAND.
if [ "${1:-}" = --inside ]; then
  root=$2 share=$3
  shift 3
  mount -t proc proc "$root/proc"
  mount --rbind /sys "$root/sys"
  mount --rbind /dev "$root/dev"
  if [ -n "$share" ]; then
    mkdir -p "$root/mnt/share"
    mount --bind "$share" "$root/mnt/share"
  fi
  # What the environment says of certificate authorities, said of the root's bundle.
  environment=(PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8
               DEBIAN_FRONTEND=noninteractive)
  for name in $(env | grep -oP '^[A-Z0-9_]*(CA_CERTS?|CA_BUNDLE|CAINFO|CERT_FILE|_CERT|SSL_ROOTS_FILE_PATH)(?==)' || true); do
    environment+=("$name=/etc/ssl/certs/ca-certificates.crt")
  done
  [ -z "${SSL_CERT_DIR:-}" ] || environment+=(SSL_CERT_DIR=/etc/ssl/certs)
  exec chroot "$root" /usr/bin/env -i "${environment[@]}" /bin/bash -c 'cd /root/fc-susie && exec "$@"' fresh-root "$@"
fi

share=
if [ "${1:-}" = --share ]; then
  share=$(cd "${2:?--share needs a folder}" && pwd)
  shift 2
fi
[ $# -gt 0 ] || { echo "usage: tools/fresh-root.sh [--share DIR] COMMAND [ARG...]" >&2; exit 2; }
mkdir -p "$cache/archives/partial"

# The pristine root, made once (one run at a time makes it).
make_tarball() {
  local staging
  exec {lock}>"$cache/lock"
  flock "$lock"
  [ -f "$tarball" ] && return 0
  echo "fresh root: debootstrap of Debian 12 (minbase, git, ca-certificates) into the cache"
  staging=$(mktemp -d "$cache/staging.XXXXXX")
  if ! debootstrap --variant=minbase --include=git,ca-certificates --cache-dir="$cache/archives" \
      bookworm "$staging" "$(debian_mirror)" >"$cache/debootstrap.log" 2>&1; then
    tail -20 "$cache/debootstrap.log"
    rm -rf --one-file-system "$staging"
    return 1
  fi
  tar --numeric-owner -C "$staging" -cf "$tarball.part" . && mv "$tarball.part" "$tarball"
  rm -rf --one-file-system "$staging"
}
make_tarball
exec {lock}>&-

root=$(mktemp -d /var/tmp/fc-fresh-root.XXXXXX)
# The command runs as the first process of a PID namespace of its own, so
# that the kernel ends everything it started when it ends; should this
# script be stopped first, whatever runs in the root (or in a root nested in
# it) is ended here. The mounts go with the namespace's last process.
end_root() {
  local pid left
  for _ in 1 2 3 4 5 6 7 8 9 10; do
    left=0
    for pid in $(ls /proc | grep -E '^[0-9]+$'); do
      case "$(readlink "/proc/$pid/root" 2>/dev/null)" in "$root" | "$root"/*) ;; *) continue ;; esac
      kill -KILL "$pid" 2>/dev/null && left=1
    done
    [ "$left" = 0 ] && break
    sleep 0.5
  done
  # The packages apt downloaded, kept for the next run.
  find "$root/var/cache/apt/archives" -maxdepth 1 -name '*.deb' -exec cp -n -l {} "$cache/archives/" \; 2>/dev/null || true
  # The mounts were never seen outside the namespace; should one be, the
  # root is kept rather than removed through it.
  if findmnt -rn -o TARGET | grep -qF "$root/"; then
    echo "fresh root: $root still has mounts; left in place"
  elif [ "${FC_FRESH_ROOT_KEEP:-0}" = 1 ]; then
    echo "fresh root: kept in $root"
  else
    rm -rf --one-file-system "$root"
  fi
}
trap end_root EXIT

tar --numeric-owner -C "$root" -xf "$tarball"
chmod 755 "$root" # a root's / as on any system, not mktemp's private folder
# This machine's package sources and the settings apt needs to reach them.
rm -f "$root/etc/apt/sources.list" "$root"/etc/apt/sources.list.d/*
cp /etc/apt/sources.list "$root/etc/apt/" 2>/dev/null || true
for sources in /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
  [ -f "$sources" ] && cp "$sources" "$root/etc/apt/sources.list.d/"
done
for settings in /etc/apt/apt.conf.d/*; do
  grep -q '^Acquire::' "$settings" 2>/dev/null && cp "$settings" "$root/etc/apt/apt.conf.d/"
done
cp /etc/resolv.conf /etc/hosts "$root/etc/" 2>/dev/null || true
# This machine's own certificate authorities, added to the root's bundle.
if compgen -G '/usr/local/share/ca-certificates/*' >/dev/null; then
  cp -r /usr/local/share/ca-certificates/. "$root/usr/local/share/ca-certificates/"
  chroot "$root" /usr/sbin/update-ca-certificates >/dev/null 2>&1
fi
git clone -q --no-hardlinks "$PWD" "$root/root/fc-susie"
# The packages earlier runs downloaded, as links: each root has its own
# archive folder (and apt's lock in it), so that roots can run side by side.
find "$cache/archives" -maxdepth 1 -name '*.deb' -exec cp -l {} "$root/var/cache/apt/archives/" \; 2>/dev/null || true

status=0
unshare --mount --pid --fork --propagation private -- "$self" --inside "$root" "$share" "$@" || status=$?
exit "$status"
