# The break-it pass of restore-day.sh: one short client run a case, each on
# a server of its own made from one set-up. The client logs in, opens its
# window (before.png); a backup is taken; the client starts what it will do
# across the restore (after.png); the server is stopped, the client takes
# its step (held by the relay) and the server comes back restored under it.
# Every message after that is answered OK. One line a case says how it ended.

# The set-up every case starts from: Day with its task Plan and a document;
# tina books on Plan through the timesheet (2 h today, waiting for Admin's
# approval), toby keeps a to-do list with a to-do of Plan.
set_up_break_base() {
  local today a made plan todo
  today="$(date +%F)"
  new_server_folder "$work/break-base"
  start_server || return 1
  reader_open "$work/break-setup" Admin ""
  [ "${READER_FIRST%% *}" = OK ] || { echo "Admin's log-in: $READER_FIRST" >&2; return 1; }
  must fetch >/dev/null || return 1
  made="$(must "add-project Day Plan")" || return 1
  plan="$(field "$made" task)"
  local project
  project="$(field "$made" project)"
  must "add-document $plan Notes-of-the-day" >/dev/null || return 1
  for who in tina toby; do
    made="$(must "add-account $who pw-$who")" || return 1
    local id
    id="$(field "$made" id)"
    must "grant $project $id 2" >/dev/null || return 1
    if [ "$who" = tina ]; then must "timesheet-user $id" >/dev/null || return 1; else must "todo-user $id" >/dev/null || return 1; fi
    must "add-todo $plan $id" >/dev/null || return 1
  done
  must add-designs >/dev/null || return 1
  must "start-task $plan $today" >/dev/null || return 1
  must disconnect >/dev/null
  reader_close
  # tina's 2 h, waiting for Admin's approval.
  reader_open "$work/break-tina" tina pw-tina
  must fetch >/dev/null || return 1
  todo="$(sed -n 's/.*days=\[ \([0-9A-F]*\):.*/\1/p' <<<"$(ask "days $(field "$READER_FIRST" account)")")"
  must "book $todo $today 120" >/dev/null || return 1
  must disconnect >/dev/null
  reader_close
  stop_server
}

# The parts of a case: its user, its lines before the backup, after it,
# the step that meets the restore, the answers after the notice, and what
# follows. Sets case_user, case_open, case_pending, case_step, case_told,
# case_after.
# The document: under Plan in Day's window, after its two assignments and
# their to-dos.
doc_row=$'key ProjectForm.Grid Down\nkey ProjectForm.Grid +\nkey ProjectForm.Grid Down, Down, Down, Down\nkey ProjectForm.Grid Down\n'
break_case_parts() {
  local name="$1"
  case_user=Admin case_open="" case_pending="" case_step=$'action RefreshAction\n' case_told="" case_after=""
  case "$name" in
    "window: project")
      case_open="$(open_project_lines Day)"$'\nkey ProjectForm.Grid Down\n'
      case_step=$'key ProjectForm.Grid Ctrl+R\n' ;;
    "window: Gantt")
      case_open="$(open_project_lines Day)"$'\naction ViewCombined\nkey ProjectForm.Grid Down\n' ;;
    "window: to-do list")
      case_user=toby
      case_open=$'action ViewTodoAction\nwait-for _TodoViewForm 30\n'
      case_after=$'action ViewTodoAction\nwait-for _TodoViewForm 30\n' ;;
    "window: timesheet")
      case_user=tina
      case_open="$(timesheet_lines)"$'\n'
      case_after="$(timesheet_lines)"$'\n'"$(type_today_lines 6)"$'\n' ;;
    "window: approvals")
      # Opened from a project window once the server was restored.
      case_open="$(open_project_lines Day)"$'\n'
      case_step=$'action ViewApprovalsAction\n'
      case_after=$'action ViewApprovalsAction\nwait-for ApprovalsForm 30\n' ;;
    "window: reports")
      # The project's print preview (a dialog): closed, then Refresh All.
      case_open="$(open_project_lines Day)"$'\naction ProjectPrintPreviewAction\nwait-for QRPreviewForm 30\n'
      case_step=$'close QRPreviewForm\naction RefreshAction\n' ;;
    "window: documents")
      case_open="$(open_project_lines Day)"$'\n'"$doc_row" ;;
    "command: task")
      case_open="$(open_project_lines Day)"$'\nkey ProjectForm.Grid Down\n'
      case_pending=$'action InsertnewsubtaskA\nanswer Is not a checked out Yes\nexpect TaskInformationForm\nset TaskInformationForm.NameEdit Sub after the backup\n'
      case_step=$'click TaskInformationForm.OKBtn\n'
      # Plan, checked out for the sub-task after the backup, went.
      case_told=$'answer were not kept OK\n' ;;
    "command: to-do")
      case_user=toby
      case_open=$'action ViewTodoAction\nwait-for _TodoViewForm 30\n'
      case_pending=$'action PropertiesAction\nexpect TodoElemPropForm\nset TodoElemPropForm.NotesCtrl typed after the backup\n'
      case_step=$'click TodoElemPropForm.OKButton\n' ;;
    "command: timesheet")
      case_user=tina
      case_open="$(timesheet_lines)"$'\n'"$(type_today_lines 2)"$'\n'
      case_pending="$(type_today_lines 5)"$'\n'
      case_step="$(type_today_lines 3)"$'\n'
      # The 5 h stored after the backup are listed by name.
      case_told=$'answer was not stored OK\nanswer changes of yours OK\n' ;;
    "command: timesheet, cell open")
      case_user=tina
      case_open="$(timesheet_lines)"$'\n'
      case_pending="$(type_today_lines 4 open)"$'\n'
      case_step=$'key _TimesheetViewForm.InplaceEditor Return\n'
      case_told=$'answer was not stored OK\n' ;;
    "command: document")
      case_open="$(open_project_lines Day)"$'\n'"$doc_row"
      case_pending=$'action DocProperties\nexpect DocPropertiesForm\nset DocPropertiesForm.RefEdit R-after\n'
      case_step=$'click DocPropertiesForm.BitBtn1\nanswer must be checked out Yes\n' ;;
    "command: approval")
      case_open=$'action ViewApprovalsAction\nwait-for ApprovalsForm 30\n'
      case_step=$'action ApproveWeekAction\n' ;;
    "command: report")
      # A new table report design, stored once the server was restored.
      case_open=$'action ReportDesignAction\nwait-for ReportDesignListForm 10\n'
      case_pending=$'click ReportDesignListForm.CreateBtn\nwait-for NewReportDesignForm 10\nset NewReportDesignForm.TitleEdit After the backup\nselect NewReportDesignForm.PageControl1 TabSheet2\nclick NewReportDesignForm.BitBtn1\nwait-for AddSubItemForm 10\nselect AddSubItemForm.RepIterChLB Projects\nkey AddSubItemForm.RepIterChLB Space\nclick AddSubItemForm.OKBtn\nselect NewReportDesignForm.PageControl1 TabSheet3\nselect NewReportDesignForm.ZipColLV Planned Effort\nclick NewReportDesignForm.SpeedButton4\n'
      case_step=$'click NewReportDesignForm.Button5\n' ;;
  esac
}

break_cases=("window: project" "window: Gantt" "window: to-do list" "window: timesheet" "window: approvals"
  "window: reports" "window: documents" "command: task" "command: to-do" "command: timesheet"
  "command: timesheet, cell open" "command: document" "command: approval" "command: report")

# One case, in a folder of its own; writes its line to DIR/result.
run_break_case() {
  local name="$1" dir="$2" home password
  # A short run each: a hung case ends sooner than a day's client.
  local client_s=$((client_s < 240 ? client_s : 240))
  mkdir -p "$dir"
  local f try started=0
  # Ports are picked free, but cases run side by side: a clash is tried again.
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
  break_case_parts "$name"
  password=""
  [ "$case_user" != Admin ] && password="pw-$case_user"
  home="$dir/client"
  start_client "$home" "$(login_lines "$case_user" "$password" first)"$'\n'"$case_open"$'shot before.png\nwait-file backup.flag 120\n'"$case_pending"$'shot after.png\nwait-file restored.flag 120\n'"$case_step"$'answer * OK\n'"$case_told"$'shot met.png\n'"$case_after"$'close MainForm\n'
  local note=""
  if reached "$home" before.png 200; then
    take_backup "$dir/backup"
    : >"$home/backup.flag"
    if reached "$home" after.png 120; then
      stop_server
      local seen
      seen="$(connects_in_log "$home")"
      : >"$home/restored.flag"
      wait_until 20 bash -c "[ \$(grep -c 'Connecting to server' '$home/tolmclnt.log') -gt $seen ]" || note=" (its step did not reach for the server)"
      restore_backup "$dir/backup"
    fi
  fi
  wait_client "$home"
  stop_server
  stop_proxy
  kill "${xvfb_pids[-1]}" 2>/dev/null
  local outcome told
  outcome="$(outcome_of "$home")"
  told="$(told_after_restore "$home" | tr '\n' '|' | cut -c 1-110)"
  {
    printf '   %-32s %s%s%s\n' "$name" "$outcome" "$note" "${told:+; told: $told}"
    if [ "$outcome" != ended ]; then
      crash_lines "$home" | sed 's/^/      /'
      crash_stack "$home" | head -n 8
    fi
  } >"$dir/result"
}

run_break_pass() {
  echo "== the break-it pass: the restore met from each window and each command family that writes"
  set_up_break_base || return 1
  local i=0 name pids=() bad=0
  for name in "${break_cases[@]}"; do
    i=$((i + 1))
    run_break_case "$name" "$work/break/$i" &
    pids+=("$!")
    # Four cases at a time.
    if [ ${#pids[@]} -ge 4 ]; then wait "${pids[0]}"; pids=("${pids[@]:1}"); fi
  done
  for pid in "${pids[@]}"; do wait "$pid"; done
  for i in $(seq 1 ${#break_cases[@]}); do
    cat "$work/break/$i/result" 2>/dev/null || echo "   ${break_cases[$((i - 1))]}: no result"
    grep -q "^   .\{32\} ended" "$work/break/$i/result" 2>/dev/null || bad=$((bad + 1))
  done
  echo "   break-it pass: ${#break_cases[@]} cases, $((${#break_cases[@]} - bad)) ended as scripted, $bad did not"
  [ "$bad" = 0 ]
}
