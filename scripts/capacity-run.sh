#!/usr/bin/env bash
# The server at its bounds, through the protocol, on a temporary folder:
#   full    writers add large projects at once until the main database is
#           full; projects are removed; the server stops and starts again;
#           the writers fill the room the removed projects held
#   asleep  a client sleeps while a to-do it holds moves out of its group,
#           more objects move than the server's moves log keeps and the
#           server restarts; its next refresh must bring the to-do as it is
#   scripts/capacity-run.sh [full|asleep|all]      (default: all)
# Settings from the environment: TOLM_CAPACITY_LIMIT_MB (a test build's
# size limit; none: the format's 2047 MB, which needs that much free disk),
# TOLM_CAPACITY_WRITERS (6), TOLM_CAPACITY_PROJECT ("32 256": tasks and
# kilobytes of notes each), TOLM_CAPACITY_REMOVE (100), TOLM_CAPACITY_MOVES
# (2048). TOLM_TEST_SERVER_BINARY runs another build's server against this
# build's clients. The server logs are kept in $TOLM_CAPACITY_OUT (default: a
# new temporary folder). The build folder is $TOLM_BUILD_DIR or ./build.
set -uo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${TOLM_BUILD_DIR:-$here/build}"
binary="$build/Client/AppLogic/capacity_run_tests"
if [ ! -x "$binary" ]; then
  echo "No $binary: build first." >&2
  exit 2
fi
case "${1:-all}" in
  full) filter='CapacityRun.Full' ;;
  asleep) filter='CapacityRun.Asleep' ;;
  all) filter='CapacityRun.*' ;;
  *) echo "usage: $0 [full|asleep|all]" >&2; exit 2 ;;
esac
out="${TOLM_CAPACITY_OUT:-$(mktemp -d -t capacity-XXXXXX)}"
mkdir -p "$out"
echo "capacity run: server ${TOLM_TEST_SERVER_BINARY:-of this build}, limit ${TOLM_CAPACITY_LIMIT_MB:-2047} MB;" \
  "free on the temporary folder's disk: $(df -h --output=avail "${TMPDIR:-/tmp}" | tail -1 | tr -d ' ')"
started=$(date +%s)
TOLM_CAPACITY_RUN=1 TOLM_CAPACITY_KEEP_LOGS="$out" "$binary" --gtest_filter="$filter" >"$out/run.log" 2>&1
code=$?
grep -E '^(capacity|asleep):|^\[  (FAILED|     OK) \]|Failure' "$out/run.log"
echo "capacity run: $(( $(date +%s) - started )) s, exit $code (logs in $out)"
exit $code
