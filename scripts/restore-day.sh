#!/usr/bin/env bash
# A working day of real clients under Xvfb against one shared server, with
# a backup taken mid-day and the server restored from it while every client
# runs; then a break-it pass that meets a restore from each open window and
# each command family that writes, one short client run a case. Every client
# runs under MALLOC_PERTURB_.
#
#   scripts/restore-day.sh [day|break|all] [MEMBERS]   (defaults: all, 13)
#
# The day: Admin, two managers and MEMBERS members (13: sixteen clients).
# Before the backup every member types 2 h for today and Admin and the
# managers open their windows; m2 and m4 check their tasks out (m4 then
# works off-line through the restore, renaming hers); m2 renames hers in her
# copy. After the backup the members type 5 h (m3 types 4 and leaves the
# cell open), mgr1 renames and checks in a task, Admin's task dialog stays
# open with a new name typed, mgr2's to-do dialog and m5's document window
# stay open. Then the server is restored. Each client meets the restore
# (Refresh All, Return in the open cell, OK in the open dialog, back on-line)
# and answers every message OK; m2 and m4 check their tasks in.
# At the end, for each client: how it ended, crash reports (BUGRPT,
# assertion and fatal-signal lines), what it was told after the restore and
# whether that names what of hers went; and for the server, read back with
# the scripted test client: nothing from after the backup kept, nothing from
# before it lost without a word.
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
start_xvfb || exit 2

status=0
if [ "$part" = day ] || [ "$part" = all ]; then run_day "$members" || status=1; fi
if [ "$part" = break ] || [ "$part" = all ]; then run_break_pass || status=1; fi
exit "$status"
