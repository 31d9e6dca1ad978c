#!/usr/bin/env bash
# Where the build's time goes, read from the build folder's .ninja_log:
# the summed time of every step (about the CPU time of a build that did not
# wait on an overloaded machine), the share of test executables and of
# linking, and the slowest steps.
#   scripts/build-times.sh [BUILD_DIR] [COUNT]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-${TOLM_BUILD_DIR:-$here/build}}"
count="${2:-20}"
log="$build/.ninja_log"
if [ ! -f "$log" ]; then
  echo "No .ninja_log in $build: build there first." >&2
  exit 1
fi

# A step rebuilt later appears again further down: keep the last run of each
# output. A step with several outputs is counted once (same start and end).
steps_file="$(mktemp)"
trap 'rm -f "$steps_file"' EXIT
awk -v list="$steps_file" '
  /^#/ { next }
  NF >= 4 { key = $4; start[key] = $1; stop[key] = $2 }
  END {
    for (k in start) {
      span = start[k] "-" stop[k]
      if (span in seen) continue
      seen[span] = 1
      d = (stop[k] - start[k]) / 1000.0
      total += d; steps++
      if (k ~ /_tests(\.dir\/|$)/ || k ~ /\/Tests\//) tests += d
      if (k !~ /\.(o|gch|pch)$/) links += d
      printf "%.1f %s\n", d, k > list
    }
    printf "steps: %d\n", steps
    printf "total step time: %.0f s (%.1f min)\n", total, total / 60
    if (total > 0) {
      printf "test executables: %.0f s (%.0f%%)\n", tests, 100 * tests / total
      printf "linking and other non-compile steps: %.0f s (%.0f%%)\n", links, 100 * links / total
    }
  }' "$log"
echo "slowest $count steps (s):"
# awk reads the whole list: a reader that stopped after the first lines
# would end sort with SIGPIPE, and pipefail would make that the exit code.
sort -rn "$steps_file" | awk -v n="$count" 'NR <= n { printf "  %7.1f  %s\n", $1, $2 }'
