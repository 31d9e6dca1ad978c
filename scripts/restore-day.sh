#!/usr/bin/env bash
# A working day of real clients under Xvfb against one shared server, with
# a backup taken mid-day and the server restored from it while every client
# runs; then a break-it pass. Every client runs under MALLOC_PERTURB_ and
# without address randomisation (so its crash stacks can be named).
#
#   scripts/restore-day.sh [day|break|all] [MEMBERS]   (defaults: all, 13)
#
# The day: Admin, two managers and MEMBERS members (13: sixteen clients),
# each on a data folder of its own, through a relay that holds connections
# while the server is stopped. Before the backup every member types 2 h for
# today; m2 and m4 check their tasks out and rename them in their copies.
# The backup: the stopped server's folder copied. After it the members type
# 5 h (m3 types 4 and leaves the cell open), mgr1 renames Build and checks
# it in, Admin's task dialog, mgr1's document dialog and mgr2's to-do
# dialog stay open with text typed, m4 works off-line. The restore: the
# folder put back, marked restored, while every client runs. Each client
# meets it (the members by their views' periodic refresh, the others by
# OK, Return, Refresh All or back on-line), answers every message OK and
# goes on: the members open the timesheet again and book 6 h, m2 and m4
# check their tasks in, mgr1 opens the approvals.
# At the end, one line a client: how its run ended, its crash reports
# (BUGRPT, assertion and fatal-signal lines, the call stack named), whether
# it was told of the restore and whether its log names each thing of its
# own that went (mgr1's check-in of Build renamed, a member's hours of
# today typed after the backup: "Not on the restored server: ..."); then the
# server read back with the scripted test client: nothing from after the
# backup kept, nothing from before it lost without a word.
#
# The break-it pass: one short client run a case, each on a server of its
# own: the restore met from each open window and each command family that
# writes (scripts/restore-day/break.sh lists them), one line a case.
#
# The build folder is $TOLM_BUILD_DIR or ./build (tolmclnt and tolmsrv9x in
# bin/, the test client in Client/AppLogic/; $TOLM_RESTORE_DAY_READER names
# the test client elsewhere); $TOLM_RESTORE_DAY_KEEP=DIR keeps every
# client's folder there. Each client run is bounded
# ($TOLM_RESTORE_DAY_CLIENT_S, 420 s by default), and so is every wait.
# Exit code: 0 when every run ended as scripted with no crash, everyone was
# told, and nothing was kept or lost; 1 otherwise; 2 without a build; 77
# without Xvfb or python3 (a test then counts as skipped).
set -uo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${TOLM_BUILD_DIR:-$here/build}"
part="${1:-all}"
members="${2:-13}"
client_s="${TOLM_RESTORE_DAY_CLIENT_S:-420}"
client="$build/bin/tolmclnt"
server_bin="$build/bin/tolmsrv9x"
reader_bin="${TOLM_RESTORE_DAY_READER:-$build/Client/AppLogic/tolm_synchro_client}"
for f in "$client" "$server_bin" "$reader_bin"; do
  [ -x "$f" ] || { echo "No $f: build first." >&2; exit 2; }
done
for tool in Xvfb python3 setarch addr2line; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (packages xvfb, python3, util-linux, binutils)." >&2; exit 77; }
done
case "$part" in day | break | all) ;; *) echo "usage: $0 [day|break|all] [MEMBERS]" >&2; exit 2 ;; esac

source "$here/scripts/restore-day/lib.sh"
source "$here/scripts/restore-day/day.sh"
source "$here/scripts/restore-day/break.sh"

work="$(mktemp -d -t restore-day-XXXXXX)"
keep="${TOLM_RESTORE_DAY_KEEP:-}"
trap cleanup EXIT

status=0
if [ "$part" = day ] || [ "$part" = all ]; then run_day "$members" || status=1; fi
if [ "$part" = break ] || [ "$part" = all ]; then run_break_pass || status=1; fi
exit "$status"
