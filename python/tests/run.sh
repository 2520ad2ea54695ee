#!/bin/bash
# The package's tests with Debian's Python and pytest, against one build
# folder: build/native, or build/sanitize (the extension under ASan and
# UBSan, whose runtime is then preloaded into Debian's Python, which is not
# built with them). Ends with one line: "python: N passed, M failed, K skipped".
#   python/tests/run.sh [BUILD]
set -uo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/native}
settings=(FCPICTURES_BUILD="$PWD/$build")
if grep -q '^FC_SANITIZE:BOOL=ON' "$build/CMakeCache.txt" 2>/dev/null; then
  # Python's own allocations outlive it on purpose: leaks are not looked for.
  settings+=(LD_PRELOAD="$(gcc -print-file-name=libasan.so) $(gcc -print-file-name=libubsan.so)"
             ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1)
fi
log=$(mktemp)
env "${settings[@]}" /usr/bin/python3 -m pytest -q -p no:cacheprovider python/tests 2>&1 | tee "$log"
status=${PIPESTATUS[0]}
summary=$(tail -1 "$log")
rm -f "$log"
count() { grep -oP "\\b[0-9]+(?= $1)" <<<"$summary" || echo 0; }
passed=$(count passed)
failed=$(($(count failed) + $(count 'errors?')))
skipped=$(count skipped)
# 5: no test was collected, which must never pass for a run.
[ "$status" -eq 5 ] && echo "python: pytest collected no tests"
# A crash (a sanitizer's report) or pytest failing outright is a failure too.
[ "$status" -ne 0 ] && [ "$failed" -eq 0 ] && failed=1
echo "python: $passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ]
