# The day of restore-day.sh: the team set up over the protocol, the clients'
# scripts, the backup and the restore under them, and the read-back.

declare -A account_id=() task_id=() lost_item=()

# The team, made by Admin over the protocol.
set_up_team() {
  local count="$1" today a i made
  today="$(date +%F)"
  reader_open "$work/setup-reader" Admin ""
  a="$READER_FIRST"
  [ "${a%% *}" = OK ] || { echo "Admin's log-in: $a" >&2; return 1; }
  must fetch >/dev/null || return 1
  made="$(must "add-project Day Plan")" || return 1
  task_id[Plan]="$(field "$made" task)"
  local day_project
  day_project="$(field "$made" project)"
  made="$(must "add-project Ops Build")" || return 1
  task_id[Build]="$(field "$made" task)"
  local ops_project
  ops_project="$(field "$made" project)"
  for m in mgr1 mgr2; do
    made="$(must "add-account $m pw-$m")" || return 1
    account_id[$m]="$(field "$made" id)"
    must "set-account ${account_id[$m]} 1 1" >/dev/null || return 1
    must "grant $day_project ${account_id[$m]} 2" >/dev/null || return 1
    must "grant $ops_project ${account_id[$m]} 2" >/dev/null || return 1
  done
  must "todo-user ${account_id[mgr2]}" >/dev/null || return 1
  must "add-todo ${task_id[Plan]} ${account_id[mgr2]}" >/dev/null || return 1
  must "start-task ${task_id[Plan]} $today" >/dev/null || return 1
  for i in $(seq 1 "$count"); do
    local m="m$i"
    made="$(must "add-account $m pw-$m")" || return 1
    account_id[$m]="$(field "$made" id)"
    must "timesheet-user ${account_id[$m]}" >/dev/null || return 1
    made="$(must "add-project P-$m T-$m")" || return 1
    task_id[$m]="$(field "$made" task)"
    must "grant $(field "$made" project) ${account_id[$m]} 2" >/dev/null || return 1
    must "add-todo ${task_id[$m]} ${account_id[$m]}" >/dev/null || return 1
    must "start-task ${task_id[$m]} $today" >/dev/null || return 1
  done
  must "add-document ${task_id[Build]} Notes-of-the-build" >/dev/null || return 1
  must disconnect >/dev/null
  reader_close
}

# ---- the clients' scripts; each takes before.png, waits for backup.flag,
# takes after.png. The members who meet the restore by a refresh refresh
# every 1.5 s (the views' refresh interval, set once their typing is done):
# they wait for restore-now.flag,
# take waiting.png and then take the restore's notice when their refresh
# meets it. The others wait for restored.flag and meet it by their own
# step (OK in an open dialog, Return in an open cell, back on-line). Then
# met.png. ----
refresh_often=$'action OptionsAction\nexpect OptionsForm\nselect OptionsForm.PageControl1 PreferencesSheet\ncheck OptionsForm.RefreshNminutesCB 1\nset OptionsForm.RefreshMinEdit 1\nclick OptionsForm.OkBtn\n'
met_by_refresh="$refresh_often"$'shot after.png\nwait-file restore-now.flag 300\nshot waiting.png\nanswer restore from a backup OK\nanswer changes of yours OK\nshot met.png\n'
met_by_step=$'shot after.png\nwait-file restored.flag 300\n'

# Who meets the restore by the periodic refresh.
meets_by_refresh() { case "$1" in Admin | mgr1 | mgr2 | m2 | m3 | m4) return 1 ;; *) return 0 ;; esac; }

admin_script() {
  login_lines Admin "" first
  open_project_lines Day
  printf 'key ProjectForm.Grid Down\nshot before.png\nwait-file backup.flag 300\n'
  printf 'action CheckoutA\nexpect CheckOutForm\nclick CheckOutForm.OkBtn\n'
  printf 'action PropertiesA\nexpect TaskInformationForm\nset TaskInformationForm.NameEdit Plan by Admin\n'
  printf '%s' "$met_by_step"
  printf 'click TaskInformationForm.OKBtn\nanswer restore from a backup OK\nshot met.png\nclose MainForm\n'
}

# Renames and checks in after the backup; the document dialog open through
# the restore; the approvals view after it.
mgr1_script() {
  login_lines mgr1 pw-mgr1 first
  open_project_lines Ops
  printf 'key ProjectForm.Grid Down\nshot before.png\nwait-file backup.flag 300\n'
  printf 'action CheckoutA\nexpect CheckOutForm\nclick CheckOutForm.OkBtn\n'
  printf 'action PropertiesA\nexpect TaskInformationForm\nset TaskInformationForm.NameEdit Build after backup\n'
  printf 'click TaskInformationForm.OKBtn\naction CheckinA\nexpect CheckInForm\nclick CheckInForm.OKBtn\n'
  printf 'key ProjectForm.Grid +\nkey ProjectForm.Grid Down\n'
  printf 'action DocProperties\nexpect DocPropertiesForm\nset DocPropertiesForm.RefEdit R-after\n'
  printf '%s' "$met_by_step"
  printf 'click DocPropertiesForm.BitBtn1\nanswer must be checked out Yes\nanswer restore from a backup OK\n%sshot met.png\n' "$list_told"
  printf 'action ViewApprovalsAction\nwait-for ApprovalsForm 30\nshot approvals.png\nclose MainForm\n'
}

# The to-do dialog open through the restore, then OK.
mgr2_script() {
  login_lines mgr2 pw-mgr2 first
  printf 'action ViewTodoAction\nwait-for _TodoViewForm 30\nshot before.png\nwait-file backup.flag 300\n'
  printf 'action PropertiesAction\nexpect TodoElemPropForm\nset TodoElemPropForm.NotesCtrl typed after the backup\n'
  printf '%s' "$met_by_step"
  printf 'click TodoElemPropForm.OKButton\nanswer * OK\nshot met.png\nclose MainForm\n'
}

# After the notice, the message that names a held change the restore did
# not keep: none, as the restored server still has her check-out in the
# version her copy is based on (TOLM_RESTORE_DAY_HELD_KEPT=0 expects one).
held_change_told=""
[ "${TOLM_RESTORE_DAY_HELD_KEPT:-1}" = 0 ] && held_change_told=$'answer were not kept OK\n'
# After the notice, the list of the user's own changes the restored server
# does not have.
list_told=$'answer changes of yours OK\n'

timesheet_lines() { printf 'action TimesheetAction\nwait-for _TimesheetViewForm 30\n'; }

# A member's script by her role.
member_script() {
  local m="$1"
  login_lines "$m" "pw-$m" first
  timesheet_lines
  type_today_lines 2
  case "$m" in
    m2) # Holds her task across the backup, renamed in her copy; Refresh All
      # meets the restore; checks the task in after it.
      open_project_lines P-m2
      printf 'key ProjectForm.Grid Down\naction CheckoutA\nexpect CheckOutForm\nclick CheckOutForm.OkBtn\n'
      printf 'action PropertiesA\nexpect TaskInformationForm\nset TaskInformationForm.NameEdit T-m2 held\nclick TaskInformationForm.OKBtn\n'
      printf 'shot before.png\nwait-file backup.flag 300\n'
      printf '%s' "$met_by_step"
      printf 'action RefreshAction\nanswer * OK\n%s' "$held_change_told"
      printf 'shot met.png\n'
      open_project_lines P-m2
      printf 'key ProjectForm.Grid Down\naction CheckinA\nexpect CheckInForm\nclick CheckInForm.OKBtn\nshot checked_in.png\nclose MainForm\n'
      ;;
    m3) # A cell left open through the restore, then Return.
      printf 'shot before.png\nwait-file backup.flag 300\n'
      type_today_lines 4 open
      printf '%s' "$met_by_step"
      printf 'key _TimesheetViewForm.InplaceEditor Return\nanswer * OK\nanswer was not stored OK\nshot met.png\nclose MainForm\n'
      ;;
    m4) # Holds her task, renamed in her copy, and is off-line through the restore;
      # back on-line, checks it in.
      open_project_lines P-m4
      printf 'key ProjectForm.Grid Down\naction CheckoutA\nexpect CheckOutForm\nclick CheckOutForm.OkBtn\n'
      printf 'action PropertiesA\nexpect TaskInformationForm\nset TaskInformationForm.NameEdit T-m4 held\nclick TaskInformationForm.OKBtn\n'
      # Off-line before the backup point: nothing of hers reaches the server
      # between the backup and the restore.
      printf 'action WorkOfflineAction\nshot before.png\nwait-file backup.flag 300\n'
      printf '%s' "$met_by_step"
      # Going back on-line connects at once and meets the restore there.
      printf 'action WorkOfflineAction\nanswer * OK\n%s' "$held_change_told"
      printf 'shot met.png\n'
      open_project_lines P-m4
      printf 'key ProjectForm.Grid Down\naction CheckinA\nexpect CheckInForm\nclick CheckInForm.OKBtn\nshot checked_in.png\nclose MainForm\n'
      ;;
    *) # Hours after the backup; the restore met by the refresh; the
      # timesheet opened again and 6 h booked.
      printf 'shot before.png\nwait-file backup.flag 300\n'
      type_today_lines 5
      printf '%s' "$met_by_refresh"
      timesheet_lines
      type_today_lines 6
      printf 'shot booked.png\nclose MainForm\n'
      ;;
  esac
}

# What of each user's own that was stored went at the restore, as the
# client's list of it names it: mgr1's check-in of Build renamed, the hours
# members typed after the backup (on their task, today). What was never
# stored (a dialog's or a cell's text) is to be answered, which the told
# column shows; a check-out still held (Admin's of Plan, m2's and m4's) is
# the client's to keep, and m2's and m4's held renames are read back.
set_lost_items() {
  local count="$1" i today
  today="$(date +%F)"
  lost_item[mgr1]='check-in of "Build after backup"'
  for i in $(seq 1 "$count"); do
    case "m$i" in m2 | m3 | m4) ;; *) lost_item[m$i]="hours of \"T-m$i\" on $today" ;; esac
  done
}

# Whether the client's list of what the restore took named the item: its
# log keeps the list whole, one line an item (a message is logged cut
# short).
named_after_restore() {
  grep -qF "Not on the restored server: $1" "$2/tolmclnt.log" 2>/dev/null
}

# Whether the client spoke of the item after the restore: in a message, or
# in its log after it met the restore.
mentioned_after_restore() {
  local home="$1" item="$2"
  grep -qF "$item" <<<"$(told_after_restore "$home")" && return 0
  sed -n '/Restore UUID mismatch/,$p' "$home/tolmclnt.log" 2>/dev/null | grep -v "ACT: \|connect\|getObject" | grep -qF "$item"
}

run_day() {
  local count="$1" names=() n home
  echo "== the day: Admin, mgr1, mgr2 and $count members"
  new_server_folder "$work/day-server"
  start_server || return 1
  start_proxy || return 1
  set_up_team "$count" || return 1
  set_lost_items "$count"
  names=(Admin mgr1 mgr2)
  for i in $(seq 1 "$count"); do names+=("m$i"); done
  for n in "${names[@]}"; do
    home="$work/day/$n"
    case "$n" in
      Admin) start_client "$home" "$(admin_script)" ;;
      mgr1) start_client "$home" "$(mgr1_script)" ;;
      mgr2) start_client "$home" "$(mgr2_script)" ;;
      *) start_client "$home" "$(member_script "$n")" ;;
    esac
  done
  local missing=()
  for n in "${names[@]}"; do reached "$work/day/$n" before.png 400 || missing+=("$n"); done
  [ ${#missing[@]} -gt 0 ] && echo "   not at the backup point: ${missing[*]}"
  take_backup "$work/day-backup" || return 1
  echo "   backup taken ($(date +%T))"
  for n in "${names[@]}"; do : >"$work/day/$n/backup.flag"; done
  missing=()
  for n in "${names[@]}"; do reached "$work/day/$n" after.png 300 || missing+=("$n"); done
  [ ${#missing[@]} -gt 0 ] && echo "   not at the restore point: ${missing[*]}"
  # Those who meet the restore by their refresh wait for its notice; the
  # server stops; the others take their step, whose connection the relay
  # holds until the restored server takes it.
  for n in "${names[@]}"; do meets_by_refresh "$n" && : >"$work/day/$n/restore-now.flag"; done
  for n in "${names[@]}"; do meets_by_refresh "$n" && { reached "$work/day/$n" waiting.png 60 || echo "   $n did not wait for the restore"; }; done
  stop_server
  declare -A connects=()
  for n in "${names[@]}"; do
    meets_by_refresh "$n" && continue
    connects[$n]="$(connects_in_log "$work/day/$n")"
    : >"$work/day/$n/restored.flag"
  done
  for n in "${!connects[@]}"; do
    wait_until 20 bash -c "[ \$(grep -c 'Connecting to server' '$work/day/$n/tolmclnt.log') -gt ${connects[$n]} ]" ||
      echo "   $n: its step did not reach for the server within 20 s"
  done
  restore_backup "$work/day-backup" || return 1
  echo "   restored ($(date +%T))"
  for n in "${names[@]}"; do wait_client "$work/day/$n"; done
  report_day "$count" "${names[@]}"
}

# One line a client, then the server read back.
report_day() {
  local count="$1"
  shift
  local n home outcome told named crashes=0 ran=0 told_count=0 named_count=0 to_name=0 scripted=0
  printf '   %-6s %-28s %-5s %-6s %s\n' client ended bugrpt told "named what went / messages after the restore"
  for n in "$@"; do
    home="$work/day/$n"
    outcome="$(outcome_of "$home")"
    [ -e "$home/before.png" ] && ran=$((ran + 1))
    [ "$outcome" = ended ] && scripted=$((scripted + 1))
    case "$outcome" in CRASH* | ASSERTION | HANG) crashes=$((crashes + 1)) ;; esac
    told="$(told_after_restore "$home")"
    local was_told=no named_it=-
    grep -q "restore from a backup" <<<"$told" && was_told=yes && told_count=$((told_count + 1))
    if [ -n "${lost_item[$n]:-}" ]; then
      to_name=$((to_name + 1))
      named_it=no
      named_after_restore "${lost_item[$n]}" "$home" && named_it=yes && named_count=$((named_count + 1))
    fi
    printf '   %-6s %-28.28s %-5s %-6s %s: %s\n' "$n" "$outcome" "$(bug_reports "$home")" "$was_told" "$named_it" \
      "$(tr '\n' '|' <<<"$told" | cut -c 1-160)"
    if [ "$outcome" != ended ]; then
      crash_lines "$home" | sed 's/^/      /'
      crash_stack "$home"
      [[ "$outcome" == SCRIPT* ]] || true
    fi
  done
  echo "   clients: $# started, $ran reached the backup point, $scripted ended as scripted, $crashes crashed/asserted/hung," \
    "$told_count told of the restore, $named_count of $to_name named what of theirs went"
  local verdict=0
  read_back_day "$count" || verdict=1
  [ "$scripted" = "$#" ] && [ "$crashes" = 0 ] && [ "$told_count" = "$#" ] && [ "$named_count" = "$to_name" ] || verdict=1
  return "$verdict"
}

# The server read back with the scripted test client: Admin reads the
# tasks; each member, logged in, her own days.
read_back_day() {
  local count="$1" a today i m days minutes kept=0 lost=0
  today="$(date +%F)"
  reader_open "$work/check-admin" Admin ""
  [ "${READER_FIRST%% *}" = OK ] || { echo "   read-back log-in: $READER_FIRST"; return 1; }
  ask fetch >/dev/null
  local build plan
  build="$(ask "read ${task_id[Build]}")"
  plan="$(ask "read ${task_id[Plan]}")"
  echo "   server: Build: $build; Plan: $plan"
  case "$build" in *"after backup"*) echo "   KEPT after the backup: mgr1's checked-in rename"; kept=$((kept + 1)) ;; esac
  declare -A task_read=()
  for m in m2 m4; do [ -n "${task_id[$m]:-}" ] && task_read[$m]="$(ask "read ${task_id[$m]}")"; done
  ask disconnect >/dev/null
  reader_close
  for i in $(seq 1 "$count"); do
    m="m$i"
    reader_open "$work/check-$m" "$m" "pw-$m"
    ask fetch >/dev/null
    days="$(ask "days $(field "$READER_FIRST" account)")"
    ask disconnect >/dev/null
    reader_close
    minutes="$(sed -n "s/.*$today=\([0-9]*\).*/\1/p" <<<"$days")"
    local line="$m today=${minutes:-none}"
    [ -n "${task_read[$m]:-}" ] && line+=" task: ${task_read[$m]}"
    # 120: the backup's 2 h; 360: 6 h booked after the restore; 300: the
    # 5 h typed after the backup.
    case "${minutes:-none}" in
      300) line+="  <- KEPT after the backup"; kept=$((kept + 1)) ;;
      none | 0) line+="  <- the backup's 2 h LOST ($days)"; lost=$((lost + 1)) ;;
    esac
    case "$m" in
      m2 | m4)
        if ! grep -q "name=T-$m held" <<<"$line" && ! mentioned_after_restore "$work/day/$m" "T-$m"; then
          line+="  <- held rename LOST without a word"
          lost=$((lost + 1))
        fi
        ;;
    esac
    echo "   $line"
  done
  echo "   the day: kept from after the backup: $kept; lost from before it without a word: $lost"
  [ "$kept" = 0 ] && [ "$lost" = 0 ]
}
