#!/usr/bin/env bash
# The team-load test run as copies side by side, each running the whole team
# a number of rounds on servers of its own, and the failed rounds counted.
#   scripts/team-load.sh [COPIES] [ROUNDS]     (defaults: 8 copies, 20 rounds)
# The build folder is $TOLM_BUILD_DIR or ./build; each copy's output is kept
# in $TOLM_TEAM_LOAD_OUT (default: a new temporary folder), copy-<n>.log,
# with the server log of each failed round beside it (server-*.log).
set -uo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${TOLM_BUILD_DIR:-$here/build}"
copies="${1:-8}"
rounds="${2:-20}"
binary="$build/Client/AppLogic/team_load_server_tests"
if [ ! -x "$binary" ]; then
  echo "No $binary: build first." >&2
  exit 2
fi
out="${TOLM_TEAM_LOAD_OUT:-$(mktemp -d -t team-load-XXXXXX)}"
mkdir -p "$out"

started=$(date +%s)
pids=()
for n in $(seq 1 "$copies"); do
  TOLM_TEAM_ROUNDS="$rounds" TOLM_TEAM_KEEP_LOGS="$out" "$binary" --gtest_filter='Team/TeamLoad.*/AtOnce' >"$out/copy-$n.log" 2>&1 &
  pids+=("$!")
done
for pid in "${pids[@]}"; do wait "$pid"; done
ended=$(date +%s)

# Rounds are counted over every copy.
passed=$(cat "$out"/copy-*.log | grep -c '^team load round .*: passed')
failed=$(cat "$out"/copy-*.log | grep -c '^team load round .*: FAILED')
echo "team load: $copies copies x $rounds rounds in $((ended - started)) s: $passed passed, $failed failed" \
  "(logs in $out)"
# What failed, by kind (ids and figures left out): the rounds that met it
# and how often it came.
if [ "$failed" -gt 0 ]; then
  echo "rounds  times  kind"
  cat "$out"/copy-*.log | awk '
    /^team load round / { round++ }
    /^  ! / {
      kind = substr($0, 5)
      gsub(/[0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F]+/, "<id>", kind)
      gsub(/[0-9]+/, "<n>", kind)
      gsub(/(the acknowledged booking of <n> is missing; ?)+/, "acknowledged bookings missing", kind)
      times[kind]++
      if (!((kind, round) in seen)) { seen[kind, round] = 1; rounds[kind]++ }
    }
    END { for (k in times) printf "%6d %6d  %s\n", rounds[k], times[k], k }' | sort -rn | head -30
fi
missing=$((copies * rounds - passed - failed))
[ "$missing" -gt 0 ] && echo "rounds that never reported (a copy crashed or hung): $missing"
[ "$failed" -eq 0 ] && [ "$missing" -eq 0 ]
