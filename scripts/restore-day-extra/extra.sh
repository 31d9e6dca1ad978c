#!/usr/bin/env bash
# More of the break-it pass of restore-day.sh: the restore met from windows
# and commands the pass leaves out, and at odd moments (two restores in a
# row, during a log-in, off-line and back on-line, a client started again
# after it, during a large fetch). Each case is one real client under Xvfb
# and MALLOC_PERTURB_ on a server of its own, made from the break pass's
# set-up (plus a second task Ship and a large project Big).
#
#   scripts/restore-day-extra/extra.sh [CASE-SUBSTRING]   (default: every case)
#
# One line a case says how it ended (as restore-day.sh's), what the client
# said after the restore; $TOLM_RESTORE_DAY_KEEP=DIR keeps the folders.
# Exit code: 0 when every case ended as scripted, 1 otherwise.
set -uo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"
build="${TOLM_BUILD_DIR:-$here/build}"
only="${1:-}"
client_s="${TOLM_RESTORE_DAY_CLIENT_S:-240}"
client="$build/bin/tolmclnt"
server_bin="$build/bin/tolmsrv9x"
reader_bin="${TOLM_RESTORE_DAY_READER:-$build/Client/AppLogic/tolm_synchro_client}"
for f in "$client" "$server_bin" "$reader_bin"; do
  [ -x "$f" ] || { echo "No $f: build first." >&2; exit 2; }
done

source "$here/scripts/restore-day/lib.sh"
source "$here/scripts/restore-day/day.sh"
source "$here/scripts/restore-day/break.sh"

# The sync layer's transactions traced as well (where a message came from).
eval "$(declare -f start_client | sed 's/SynchroData=1\\n/SynchroData=1\\n_SyncTransactBlock=2\\n_SyncClntTrnsSend=2\\n_SyncClntTrnsMngr=2\\nDocProcessWatch=1\\n/')"

work="$(mktemp -d -t restore-extra-XXXXXX)"
keep="${TOLM_RESTORE_DAY_KEEP:-}"
trap cleanup EXIT

# The break pass's set-up, with a second task under Day and a project of
# many tasks with long notes (a fetch that takes a while).
set_up_extra_base() {
  set_up_break_base || return 1
  start_server || return 1
  reader_open "$work/extra-setup" Admin ""
  must fetch >/dev/null || return 1
  local made
  made="$(must "add-project Day2 Pack Ship")" || return 1
  must "add-file-document $(field "$made" task) Brief Crates-first" >/dev/null || return 1
  must "add-large-project Big 1500 8" >/dev/null || return 1
  must disconnect >/dev/null
  reader_close
  stop_server
}

approvals_open=$'action ViewApprovalsAction\nwait-for ApprovalsForm 30\n'
todo_open=$'action ViewTodoAction\nwait-for _TodoViewForm 30\n'
held_plan=$'key ProjectForm.Grid Down\naction CheckoutA\nexpect CheckOutForm\nclick CheckOutForm.OkBtn\n'
doc_held="$doc_row"$'action CheckoutA\nexpect CheckOutForm\nclick CheckOutForm.OkBtn\n'

# Sets case_user, case_open, case_pending, case_step, case_told, case_after
# and case_kind (once, twice, login, restart, fetch).
extra_case_parts() {
  local name="$1"
  case_user=Admin case_open="" case_pending="" case_step=$'action RefreshAction\n' case_told="" case_after=""
  case_kind=once
  case "$name" in
    "window: timesheet, cell open, Refresh All")
      case_user=tina
      case_open="$(timesheet_lines)"$'\n'
      case_pending="$(type_today_lines 4 open)"$'\n'
      case_told=$'answer was not stored OK\n'
      case_after="$(timesheet_lines)"$'\n'"$(type_today_lines 6)"$'\n' ;;
    "window: approvals, Refresh All")
      case_open="$approvals_open"
      case_after="$approvals_open" ;;
    "window: report design open, periodic refresh")
      case_open="$refresh_often"$'action ReportDesignAction\nwait-for ReportDesignListForm 10\n'
      case_pending=$'click ReportDesignListForm.CreateBtn\nwait-for NewReportDesignForm 10\nset NewReportDesignForm.TitleEdit After the backup\n'
      case_step="" ;;
    "window: print preview, periodic refresh")
      case_open="$refresh_often$(open_project_lines Day)"$'\naction ProjectPrintPreviewAction\nwait-for QRPreviewForm 30\n'
      case_step="" ;;
    "window: document properties open, periodic refresh")
      case_open="$refresh_often$(open_project_lines Day)"$'\n'"$doc_row"
      case_pending=$'action DocProperties\nexpect DocPropertiesForm\nset DocPropertiesForm.RefEdit R-after\n'
      case_step="" ;;
    "command: task rename (held)")
      case_open="$(open_project_lines Day)"$'\n'"$held_plan"
      case_pending=$'action PropertiesA\nexpect TaskInformationForm\nset TaskInformationForm.NameEdit Plan renamed\n'
      case_step=$'click TaskInformationForm.OKBtn\n' ;;
    "command: task remove")
      case_open="$(open_project_lines Day2)"$'\nkey ProjectForm.Grid Down\n'
      case_step=$'action RemoveA\nanswer not a checked out Yes\n' ;;
    "command: to-do done")
      case_user=toby
      case_open="$todo_open"
      case_pending=$'action PropertiesAction\nexpect TodoElemPropForm\nselect TodoElemPropForm.StatusCB Complete\n'
      case_step=$'click TodoElemPropForm.OKButton\n'
      case_after="$todo_open" ;;
    "command: document check-in (held)")
      case_open="$(open_project_lines Day)"$'\n'"$doc_held"
      case_pending=$'action DocProperties\nexpect DocPropertiesForm\nset DocPropertiesForm.RefEdit R-after\nclick DocPropertiesForm.BitBtn1\n'
      case_step=$'action DocCheckInAction\nexpect CheckInForm\nclick CheckInForm.OKBtn\n'
      # Checked out before the backup, and still hers on the restored server
      # in the version her copy is based on: her change is kept for the check-in.
      case_told="" ;;
    "window: file document open in its program")
      # Checked out before the backup and open in its program through the
      # restore; the program saves and ends after it.
      case_kind=editor
      case_open="$(open_project_lines Day2)"$'\nkey ProjectForm.Grid Down\nkey ProjectForm.Grid +\nkey ProjectForm.Grid Down\naction CheckoutA\nexpect CheckOutForm\nclick CheckOutForm.OkBtn\naction EditDocumentA\nwait-file edited.flag 60\n'
      case_after=$'wait-file editor-ended.flag 60\nshot ended.png\n'"$(open_project_lines Day2)"$'\n' ;;
    "window: file document taken after the backup")
      case_kind=editor
      case_open="$(open_project_lines Day2)"$'\nkey ProjectForm.Grid Down\nkey ProjectForm.Grid +\nkey ProjectForm.Grid Down\n'
      case_pending=$'action CheckoutA\nexpect CheckOutForm\nclick CheckOutForm.OkBtn\naction EditDocumentA\nwait-file edited.flag 60\n'
      # The restored server does not hold her check-out: asked to take it again.
      case_after=$'answer must be checked out Yes\nshot ended.png\n'"$(open_project_lines Day2)"$'\n' ;;
    "odd: two restores in a row")
      case_kind=twice
      case_open="$(open_project_lines Day)"$'\nkey ProjectForm.Grid Down\n'
      case_after="$(open_project_lines Day)"$'\n' ;;
    "odd: restore during the log-in")
      case_kind=login
      case_pending=$'action LogoutAction\n'
      case_step=$'action LoginAction\nexpect LoginForm\nset LoginForm.UserCb Admin\nclick LoginForm.BitBtn2\n'
      case_after="$(open_project_lines Day)"$'\n' ;;
    "odd: off-line through it, back on-line")
      case_open="$(open_project_lines Day)"$'\n'
      case_pending=$'action WorkOfflineAction\n'
      # Back on-line connects at once, and meets the restore there.
      case_step=$'action WorkOfflineAction\n'
      case_after="$(open_project_lines Day)"$'\n' ;;
    "odd: started again after it")
      case_kind=restart ;;
    "odd: during a large fetch")
      case_kind=fetch
      case_step="$(open_project_lines Big | sed 's/wait-for ProjectForm 30//')"$'\n'
      case_after="$(open_project_lines Day)"$'\n' ;;
  esac
}

extra_cases=("window: timesheet, cell open, Refresh All" "window: approvals, Refresh All"
  "window: report design open, periodic refresh" "window: print preview, periodic refresh"
  "window: document properties open, periodic refresh"
  "command: task rename (held)" "command: task remove" "command: to-do done"
  "command: document check-in (held)"
  "odd: two restores in a row" "odd: restore during the log-in" "odd: off-line through it, back on-line"
  "odd: started again after it" "odd: during a large fetch" "window: file document open in its program"
  "window: file document taken after the backup")

# The server stopped, the flag written, the client's step held by the relay
# (noted when it did not reach for the server), the restore put back.
restore_under() {
  local home="$1" flag="$2" backup="$3" seen
  stop_server
  seen="$(connects_in_log "$home")"
  : >"$home/$flag"
  wait_until 20 bash -c "[ \$(grep -c 'Connecting to server' '$home/tolmclnt.log') -gt $seen ]" || note+=" (no connection after $flag)"
  restore_backup "$backup"
}

# The desktop's program for the client's files: a stand-in that adds a
# line, waits for HOME/release, adds another and ends, open 3 s at least as
# a user's edit is (the client takes a program that ends within 2 s for one
# that handed the file on).
stand_in_editor() {
  local home="$1"
  mkdir -p "$home/bin" "$home/share/applications"
  mkfifo "$home/release"
  printf '#!/bin/sh\ncase "$2" in filetype) echo text/plain;; default) echo editor.desktop;; esac\n' >"$home/bin/xdg-mime"
  printf '#!/bin/sh\nstart=$(date +%%s)\necho "typed before the restore" >>"$1"\nexec 3<>"%s/release"\n: >"%s/edited.flag"\nread line <&3\nwhile [ $(($(date +%%s) - start)) -lt 3 ]; do sleep 0.2; done\necho "typed after the restore" >>"$1"\n: >"%s/editor-ended.flag"\n' \
    "$home" "$home" "$home" >"$home/bin/stand-in-edit"
  chmod 700 "$home/bin/xdg-mime" "$home/bin/stand-in-edit"
  printf '[Desktop Entry]\nType=Application\nName=Editor\nExec=%s/bin/stand-in-edit %%f\n' "$home" >"$home/share/applications/editor.desktop"
  export PATH="$home/bin:$PATH" XDG_DATA_DIRS="$home/share"
}

run_extra_case() {
  local name="$1" dir="$2" home password script f try started=0
  mkdir -p "$dir"
  for try in 1 2 3; do
    rm -rf "$dir/server"
    new_server_folder "$dir/server"
    for f in "$work/break-base"/*; do
      case "${f##*/}" in TolsSrv.ini | *Tolm_9x_Server_Mutex* | *.log | *.trf | *.out) ;; *) cp -a "$f" "$dir/server/" ;; esac
    done
    if start_server && start_proxy; then started=1; break; fi
    stop_server
    stop_proxy
  done
  [ "$started" = 1 ] || { echo "   $name: the server did not start" >"$dir/result"; return; }
  extra_case_parts "$name"
  password=""
  [ "$case_user" != Admin ] && password="pw-$case_user"
  home="$dir/client"
  note=""
  local login
  login="$(login_lines "$case_user" "$password" first)"$'\n'
  case "$case_kind" in
    once | login | editor)
      # Met by the periodic refresh (no step of its own), the notice may come
      # while the flag is still unseen: the script waits for the notice alone.
      local until_restored=$'wait-file restored.flag 120\n'
      [ -z "$case_step" ] && until_restored=""
      script="$login$case_open"$'shot before.png\nwait-file backup.flag 120\n'"$case_pending"$'shot after.png\n'"$until_restored$case_step"$'answer * OK\n'"$case_told"$'wait-for MainForm 60\nshot met.png\n'"$case_after"$'close MainForm\n' ;;
    twice)
      script="$login$case_open"$'shot before.png\nwait-file backup.flag 120\nshot after.png\nwait-file restored.flag 120\n'"$case_step"$'answer * OK\nshot met.png\nwait-file restored2.flag 120\n'"$case_step"$'answer * OK\nshot met2.png\n'"$case_after"$'close MainForm\n' ;;
    restart)
      script="$login"$'shot before.png\nwait-file backup.flag 120\nshot after.png\nclose MainForm\n' ;;
    fetch)
      script="$login"$'shot before.png\nwait-file backup.flag 120\nshot after.png\n'"$case_step"$'answer * OK\nshot met.png\n'"$case_after"$'close MainForm\n' ;;
  esac
  [ "$case_kind" = editor ] && stand_in_editor "$home"
  start_client "$home" "$script"
  if reached "$home" before.png 200; then
    take_backup "$dir/backup"
    : >"$home/backup.flag"
    if reached "$home" after.png 120; then
      case "$case_kind" in
        once | login) restore_under "$home" restored.flag "$dir/backup" ;;
        editor)
          restore_under "$home" restored.flag "$dir/backup"
          # The program saves and ends once the notice was answered.
          reached "$home" met.png 120 && echo end >"$home/release" ;;
        twice)
          restore_under "$home" restored.flag "$dir/backup"
          reached "$home" met.png 120 && restore_under "$home" restored2.flag "$dir/backup" ;;
        restart)
          wait_client "$home"
          mv "$home/run.out" "$home/run1.out"
          rm -f "$home/run.rc" "$home/display"
          stop_server
          restore_backup "$dir/backup"
          # Told at the log-in, before the main window.
          start_client "$home" "$(login_lines "$case_user" "$password" again | sed 's/^wait-for MainForm/answer * OK\n&/')"$'\nshot met.png\n'"$(open_project_lines Day)"$'\nclose MainForm\n' ;;
        fetch)
          # The server goes once the fetch of Big is under way.
          local seen
          seen="$(grep -c 'getObject\|Fetch\|fetch' "$home/tolmclnt.log" 2>/dev/null)"
          wait_until 30 bash -c "[ \$(grep -c 'getObject\|Fetch\|fetch' '$home/tolmclnt.log') -gt $seen ]" || note+=" (no fetch seen)"
          stop_server
          restore_backup "$dir/backup" ;;
      esac
    fi
  fi
  wait_client "$home"
  stop_server
  stop_proxy
  kill "${xvfb_pids[-1]}" 2>/dev/null
  local outcome told
  outcome="$(outcome_of "$home")"
  told="$(sed -n -e 's/.*(message "\(.*\)")$/\1/p' -e 's/.*unexpected message "\(.*\)" .*/\1/p' "$home/run.out" | tr '\n' '|' | cut -c 1-160)"
  {
    printf '   %-52s %s%s%s\n' "$name" "$outcome" "$note" "${told:+; said: $told}"
    if [ "$outcome" != ended ]; then
      crash_lines "$home" | sed 's/^/      /'
      crash_stack "$home" | head -n 10
    fi
  } >"$dir/result"
}

echo "== more of the break-it pass"
set_up_extra_base || exit 1
i=0
pids=()
ran=()
for name in "${extra_cases[@]}"; do
  [ -n "$only" ] && [[ "$name" != *"$only"* ]] && continue
  i=$((i + 1))
  ran+=("$name")
  run_extra_case "$name" "$work/extra/$i" &
  pids+=("$!")
  if [ ${#pids[@]} -ge 4 ]; then wait "${pids[0]}"; pids=("${pids[@]:1}"); fi
done
for pid in "${pids[@]}"; do wait "$pid"; done
bad=0
for n in $(seq 1 $i); do
  cat "$work/extra/$n/result" 2>/dev/null || echo "   ${ran[$((n - 1))]}: no result"
  grep -q "^   .\{52\} ended" "$work/extra/$n/result" 2>/dev/null || bad=$((bad + 1))
done
echo "   $i cases, $((i - bad)) ended as scripted, $bad did not"
[ "$bad" = 0 ]
