# Shared pieces of restore-day.sh: the X server, the shared server with its
# backup and restore, the scripted test client, real clients and bounded
# waits, and reading back how a client's run ended.

xvfb_pids=()
server_pid=""
proxy_pid=""
client_pids=()

cleanup() {
  local pid
  for pid in "${client_pids[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${client_pids[@]}"; do wait "$pid" 2>/dev/null; done
  stop_server
  stop_proxy
  for pid in "${xvfb_pids[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${xvfb_pids[@]}"; do wait "$pid" 2>/dev/null; done
  if [ -n "$keep" ]; then mkdir -p "$keep" && cp -a "$work"/. "$keep"/ && echo "kept in $keep"; fi
  rm -rf "$work"
}

# Polls until the command holds, at most SECONDS; a bounded wait.
wait_until() {
  local seconds="$1"
  shift
  local end=$((SECONDS + seconds))
  until "$@"; do
    [ "$SECONDS" -ge "$end" ] && return 1
    sleep 0.2
  done
}

# An X server of the client's own: windows of other clients never take the
# focus from its open cell editor. Its display number goes to HOME/display.
start_xvfb() {
  local home="$1"
  mkdir -p "$home"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$home/display" 2>/dev/null &
  xvfb_pids+=("$!")
  if ! wait_until 20 test -s "$home/display"; then
    echo "Xvfb did not start." >&2
    return 1
  fi
}

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

# ---- the shared server: SERVER_DIR, DATA_PORT, RESTORE_ID ----
new_server_folder() {
  SERVER_DIR="$1"
  mkdir -p "$SERVER_DIR"
  DATA_PORT="$(free_port)"
  CONTROL_PORT="$(free_port)"
  while [ "$CONTROL_PORT" = "$DATA_PORT" ]; do CONTROL_PORT="$(free_port)"; done
  RESTORE_ID=""
  write_server_ini 0
}

# The clients reach the server through the relay (PROXY_PORT), which holds
# a connection while the server is stopped; the read-back goes straight.
start_proxy() {
  stop_proxy
  PROXY_PORT="$(free_port)"
  python3 "$here/scripts/restore-day/hold-proxy.py" "$PROXY_PORT" "$DATA_PORT" >"$SERVER_DIR/proxy.out" 2>&1 &
  proxy_pid=$!
  wait_until 20 grep -qs ready "$SERVER_DIR/proxy.out" || { echo "The relay did not start." >&2; return 1; }
}

stop_proxy() {
  [ -n "$proxy_pid" ] || return 0
  kill "$proxy_pid" 2>/dev/null
  wait "$proxy_pid" 2>/dev/null
  proxy_pid=""
}

write_server_ini() {
  {
    printf '[TCP Server Service]\nListen Port=%s\nListen Address=127.0.0.1\n' "$DATA_PORT"
    printf '[Server Control Service]\nListen Port=%s\nListen Address=127.0.0.1\n' "$CONTROL_PORT"
    printf '[General]\nAllow Empty Password From Loopback=1\n'
    if [ -n "$RESTORE_ID" ]; then printf 'db_restored=%s\ndb_restore_id=%s\n' "$1" "$RESTORE_ID"; fi
  } >"$SERVER_DIR/TolsSrv.ini"
}

start_server() {
  local out="$SERVER_DIR/server-$(date +%H%M%S%N).out"
  "$server_bin" --data-dir "$SERVER_DIR" --ini "$SERVER_DIR/TolsSrv.ini" >"$out" 2>&1 </dev/null &
  server_pid=$!
  if ! wait_until 60 grep -qs "tolmsrv9x: ready" "$out"; then
    echo "The server did not start: $(tail -n 5 "$out")" >&2
    return 1
  fi
}

stop_server() {
  [ -n "$server_pid" ] || return 0
  kill -TERM "$server_pid" 2>/dev/null
  if ! wait_until 60 bash -c "! kill -0 $server_pid 2>/dev/null"; then kill -KILL "$server_pid" 2>/dev/null; fi
  wait "$server_pid" 2>/dev/null
  server_pid=""
}

# The database files: the folder without its settings, lock, logs and our outputs.
database_files() {
  local f
  for f in "$SERVER_DIR"/*; do
    case "${f##*/}" in TolsSrv.ini | *Tolm_9x_Server_Mutex* | *.log | *.trf | *.out) ;; *) echo "$f" ;; esac
  done
}

# A backup as the server's stopped folder copied; the server starts again.
take_backup() {
  local to="$1"
  stop_server
  mkdir -p "$to"
  database_files | while read -r f; do cp -a "$f" "$to/"; done
  start_server
}

# The folder's database replaced by the backup; the next start is that of a
# restored database with a new restore point. The server is stopped first
# (stop_server) when it still runs.
restore_backup() {
  local from="$1"
  stop_server
  database_files | while read -r f; do rm -rf "$f"; done
  cp -a "$from"/. "$SERVER_DIR"/
  RESTORE_ID="$(cat /proc/sys/kernel/random/uuid)"
  write_server_ini 1
  start_server
}

# ---- the scripted test client (one at a time) ----
# Sets READER_FIRST to its first line (the log-in's answer); not to be
# called in a subshell.
reader_open() {
  local folder="$1" login="$2" password="$3"
  mkdir -p "$folder"
  coproc READER { "$reader_bin" "$folder" 127.0.0.1 "$DATA_PORT" "$login" "$password" 2>"$folder.err"; }
  READER_FIRST="no answer"
  read -r -t 60 READER_FIRST <&"${READER[0]}" || READER_FIRST="no answer"
}

ask() {
  local answer
  echo "$1" >&"${READER[1]}" || { echo "ERR reader gone"; return; }
  read -r -t 120 answer <&"${READER[0]}" || answer="ERR no answer to: $1"
  echo "$answer"
}

reader_close() {
  [ -n "${READER_PID:-}" ] || return 0
  local pid="$READER_PID"
  local fd="${READER[1]:-}"
  [ -n "$fd" ] && { echo "quit" >&"$fd"; eval "exec $fd>&-"; } 2>/dev/null
  wait_until 30 bash -c "! kill -0 $pid 2>/dev/null" || kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  READER_PID=""
}

# "key=value" out of an answer.
field() { sed -n "s/.*\b$2=\([^ ]*\).*/\1/p" <<<"$1"; }

# Asks and insists on an OK answer; the answer is printed.
must() {
  local a
  a="$(ask "$1")"
  if [ "${a%% *}" != OK ]; then
    echo "set-up failed: $1: $a" >&2
    return 1
  fi
  echo "$a"
}

# ---- real clients ----
# Starts the client on HOME with the script in the background; its pid is
# added to client_pids and written to HOME/pid.
start_client() {
  local home="$1" script="$2"
  mkdir -p "$home"
  printf '[unit_debug_levels]\nClientProgram=1\nMdiApp=1\nMainForm=1\nSynchroConnect=1\nSynchroData=1\n' >"$home/tolmclnt.trf"
  printf '%s' "$script" >"$home/script.txt"
  start_xvfb "$home" || return 1
  (
    env -u WAYLAND_DISPLAY -u XDG_DATA_HOME DISPLAY=":$(head -n1 "$home/display")" TOLM_HOME="$home" QT_QPA_PLATFORM=xcb TOLM_UI_SCRIPT="$home/script.txt" \
      TOLM_SERVER="127.0.0.1:$PROXY_PORT" MALLOC_PERTURB_=165 LC_ALL=C.UTF-8 TOLM_TEST_MINUTE_MS=1500 \
      timeout -k 10 "$client_s" setarch "$(uname -m)" -R "$client" >"$home/run.out" 2>&1 </dev/null
    echo $? >"$home/run.rc"
  ) 2>>"$home/run.err" &
  echo $! >"$home/pid"
  client_pids+=("$!")
}

client_running() { kill -0 "$(cat "$1/pid")" 2>/dev/null; }

# Waits until the client took the picture (or ended, or the bound passed).
reached() {
  local home="$1" shot="$2" seconds="${3:-300}"
  wait_until "$seconds" bash -c "[ -e '$home/$shot' ] || ! kill -0 \$(cat '$home/pid') 2>/dev/null"
  [ -e "$home/$shot" ]
}

wait_client() {
  local home="$1"
  wait_until $((client_s + 20)) test -e "$home/run.rc"
}

# The login lines; the first log-in makes the profile.
login_lines() {
  printf 'expect LoginForm\nset LoginForm.UserCb %s\n' "$1"
  [ -n "$2" ] && printf 'set LoginForm.PaswordEdit %s\n' "$2"
  printf 'click LoginForm.BitBtn2\n'
  [ "${3:-first}" = first ] && printf 'answer no profile Yes\n'
  printf 'wait-for MainForm 90\n'
}

open_project_lines() {
  printf 'action ProjectOpenAction\nexpect SelectProjectFrom\nselect SelectProjectFrom.PageControl TabSheet2\n'
  printf 'click SelectProjectFrom.ListView1 %s\nclick SelectProjectFrom.OpenBtn\nwait-for ProjectForm 30\n' "$1"
}

# Today's column of the timesheet's week (the clients run under C.UTF-8,
# whose weeks start on Sunday).
today_column() { date +%w; }

type_today_lines() {
  local col
  col="$(today_column)"
  printf 'click _TimesheetViewForm.TimesheetGrid day%s\nkey _TimesheetViewForm.TimesheetGrid %s\n' "$col" "${1:0:1}"
  printf 'set _TimesheetViewForm.InplaceEditor %s\n' "$1"
  [ "${2:-return}" = return ] && printf 'key _TimesheetViewForm.InplaceEditor Return\n'
}

# ---- how a run ended ----
# One word: ended, SCRIPT (a line failed), CRASH, ASSERTION, HANG, exit N.
crash_lines() {
  local home="$1"
  {
    grep -h "Assertion failed" "$home/tolmclnt.log" "$home/run.out" 2>/dev/null
    grep -h -m3 "Fatal signal\|SIGSEGV\|SIGABRT\|core dumped" "$home/tolmclnt.log" "$home/run.out" 2>/dev/null
    grep -h -m1 "BugAgent" "$home/run.out" 2>/dev/null
  } | sort -u | head -n 4
}

bug_reports() {
  local home="$1"
  find "$home" -path '*BUGRPT*' -type f 2>/dev/null | wc -l
}

# The client's frames of the first call stack in its log, named (the
# clients run without address randomisation, so the program sits at the
# base below).
pie_base=$((0x555555554000))
crash_stack() {
  local home="$1" addr frames=()
  while read -r addr; do
    frames+=("$(printf '0x%x' $((addr - pie_base)))")
  done < <(sed -n '/Call stack below/,/processEvents/p' "$home/tolmclnt.log" 2>/dev/null |
    sed -n 's/.*tolmclnt  *!NO MAP FILE! *\[\([0-9a-f]*\)\].*/0x\1/p' | head -n 12)
  [ ${#frames[@]} -gt 0 ] || return 0
  addr2line -f -C -s -e "$client" "${frames[@]}" 2>/dev/null | paste - - | awk -F'\t' '{ printf "      %s (%s)\n", $1, $2 }'
}

outcome_of() {
  local home="$1" rc
  rc="$(cat "$home/run.rc" 2>/dev/null || echo none)"
  if [ "$(bug_reports "$home")" -gt 0 ] || grep -q "BugAgent" "$home/run.out" 2>/dev/null; then echo CRASH
  elif grep -q "Assertion failed" "$home/tolmclnt.log" "$home/run.out" 2>/dev/null; then echo ASSERTION
  elif [ "$rc" = 124 ] || [ "$rc" = 137 ] || [ "$rc" = none ]; then echo HANG
  elif [ "$rc" -ge 128 ] 2>/dev/null; then echo "CRASH (signal $((rc - 128)))"
  elif grep -q "ui script: end of script" "$home/run.out" && [ "$rc" = 0 ]; then echo ended
  elif grep -q "ui script: failed" "$home/run.out"; then echo "SCRIPT: $(grep -m1 'ui script: failed' "$home/run.out" | cut -c 20-220)"
  else echo "exit $rc"
  fi
}

# The messages the client showed after the line that waited for the
# restore: answered ones and one that stopped the script.
told_after_restore() {
  local home="$1"
  sed -n '/wait-file \(restored\|restore-now\).flag/,$p' "$home/run.out" 2>/dev/null |
    sed -n -e 's/.*(message "\(.*\)")$/\1/p' -e 's/.*unexpected message "\(.*\)" (the line.*/\1/p' \
      -e 's/.*unexpected message "\(.*\)" after the last line.*/\1/p'
}

connects_in_log() { grep -c "Connecting to server" "$1/tolmclnt.log" 2>/dev/null; }
