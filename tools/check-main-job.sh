#!/bin/bash
# The README's first command as a new user runs it, then what it promises in
# out/: the browser viewer, and every sample decoded both through the
# plug-ins and through fcview. Run in a fresh root by .ci/run:
#   tools/fresh-root.sh tools/check-main-job.sh
set -uo pipefail
cd "$(dirname "$0")/.."
start=$SECONDS
mkdir -p build
if ! tools/main-job.sh >build/main-job.log 2>&1; then
  tail -40 build/main-job.log
  echo "fresh-root main job: tools/main-job.sh failed after $((SECONDS - start)) s"
  exit 1
fi
missing=()
for file in out/fc-viewer.html out/web/index.html out/sunset.ipf.python.png out/waves.ipq.fcview.png; do
  [ -s "$file" ] || missing+=("$file")
done
for sample in samples/*.ipf samples/*.ipq samples/*.mcg; do
  for file in "out/$(basename "$sample").png" "out/$(basename "$sample").fcview.png"; do
    [ -s "$file" ] || missing+=("$file")
  done
done
if [ ${#missing[@]} -gt 0 ]; then
  tail -40 build/main-job.log
  echo "fresh-root main job: tools/main-job.sh left out ${missing[*]}"
  exit 1
fi
echo "fresh-root main job: passed in $((SECONDS - start)) s (Debian $(cat /etc/debian_version), Node $(node --version))"
