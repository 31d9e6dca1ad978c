#!/usr/bin/env bash
# The real client started on damaged data folders under Xvfb, one line per
# case and a summary at the end. Each file of the option database and of
# Admin's profile is removed, emptied, cut, zeroed, overwritten with random
# bytes, made unreadable, made read-only, replaced by a folder, or replaced
# by the same file of another member's profile or of another data folder;
# special cases damage the data folder's own folders and files. A case is
# run until it settles: the log-in is made as Admin, an offer to set
# something aside is taken (Yes), any other message is answered OK. Each
# line says how it ended:
#   opened      the main window came as usual
#   way out     a question named the damage, Yes set it aside, the main
#               window came, and the next start opens normally
#   told        a message named the file and the system's reason; the
#               program ended or the log-in dialog stayed (no crash)
#   BUG AGENT, ASSERTION, HANG, FAILED   what must never happen
# File modes apply to the client: as root it runs without the capabilities
# that override them (setpriv).
#   scripts/damaged-folders.sh [PATTERN]   (only the cases whose name holds PATTERN)
# The build folder is $TOLM_BUILD_DIR or ./build; $TOLM_DAMAGED_KEEP=DIR
# keeps each case's folder and output there.
set -uo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${TOLM_BUILD_DIR:-$here/build}"
client="$build/bin/tolmclnt"
pattern="${1:-}"
if [ ! -x "$client" ]; then
  echo "No $client: build first." >&2
  exit 2
fi
for tool in Xvfb setpriv; do
  if ! command -v "$tool" >/dev/null; then
    echo "$tool is missing (packages xvfb and util-linux)." >&2
    exit 2
  fi
done

work="$(mktemp -d -t damaged-folders-XXXXXX)"
keep="${TOLM_DAMAGED_KEEP:-}"
xvfb_pid=""
cleanup() {
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null; fi
  chmod -R u+rwX "$work" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# One X server for every run.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 1 100); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
if [ ! -s "$work/display" ]; then
  echo "Xvfb did not start." >&2
  exit 2
fi
export DISPLAY=":$(head -n1 "$work/display")"

# File modes must hold for the client even when this script runs as root.
run_as=()
if [ "$(id -u)" = 0 ]; then run_as=(setpriv --bounding-set=-dac_override,-dac_read_search --inh-caps=-all); fi

# Runs the client on HOME with the script lines; its exit code; its output
# in HOME.out (the home's own files stay as the run left them).
run_client() {
  local home="$1" script="$2"
  printf '%s' "$script" >"$home.script"
  env -u WAYLAND_DISPLAY -u XDG_DATA_HOME TOLM_HOME="$home" QT_QPA_PLATFORM=xcb TOLM_UI_SCRIPT="$home.script" \
    timeout 180 "${run_as[@]}" "$client" >"$home.out" 2>&1 </dev/null
}

trace_levels=$'[unit_debug_levels]\nClientProgram=1\nMdiApp=1\nMainForm=1\nDamagedOptions=1\nLoginLogic=1\n'
login_admin=$'expect LoginForm\nset LoginForm.UserCb Admin\nclick LoginForm.BitBtn2\n'
to_main=$'wait-for MainForm 60\nclose MainForm\n'

# The folders every case starts from: "base" with the profiles of Admin
# and of carol, another member; "other", another data folder with Admin's.
make_home() {
  local home="$1"
  mkdir -p "$home"
  printf '%s' "$trace_levels" >"$home/tolmclnt.trf"
  run_client "$home" $'wait-for FirstTimeConnectForm 60\nclick FirstTimeConnectForm.ConnectBtn\nwait-for MainForm 60\n'"${2:-}"$'close MainForm\n' ||
    { echo "The first start on $home failed:" >&2; cat "$home.out" >&2; exit 2; }
}
make_home "$work/base" $'action UserAccountsAction\nwait-for UserAccountsForm 30\nclick UserAccountsForm.AddUser\nexpect NewUserAddForm\nset NewUserAddForm.NameEdit carol\nset NewUserAddForm.PaswordEdit carol1\nset NewUserAddForm.AgainEdit carol1\nclick NewUserAddForm.OkBtn\nexpect UserAccountsForm\nclose UserAccountsForm\n'
run_client "$work/base" $'expect LoginForm\nset LoginForm.UserCb carol\nset LoginForm.PaswordEdit carol1\nclick LoginForm.BitBtn2\nanswer no profile Yes\n'"$to_main" ||
  { echo "carol's first log-in failed:" >&2; cat "$work/base.out" >&2; exit 2; }
run_client "$work/base" "$login_admin$to_main" || { echo "Admin's log-in failed:" >&2; cat "$work/base.out" >&2; exit 2; }
# The crash reports' folder, as a start that met a crash leaves it.
mkdir -p "$work/base/BUGRPT"
make_home "$work/other"

# ---- the damages: each applies to PATH in the case's home ----
damage() {
  local how="$1" path="$2" home="$3" rel="$4"
  case "$how" in
    removed) rm -rf "$path" ;;
    emptied) : >"$path" ;;
    cut) truncate -s "$(($(stat -c %s "$path") / 2 / 100 * 100 + 100))" "$path" ;;
    zeroed) head -c "$(stat -c %s "$path")" /dev/zero >"$path.new" && mv "$path.new" "$path" ;;
    random) head -c "$(stat -c %s "$path")" /dev/urandom >"$path.new" && mv "$path.new" "$path" ;;
    unreadable) chmod 000 "$path" ;;
    read-only) if [ -d "$path" ]; then chmod 500 "$path"; else chmod 400 "$path"; fi ;;
    swapped)
      if [ -d "$path" ]; then rm -rf "$path" && echo "not a folder" >"$path"; else rm -f "$path" && mkdir "$path"; fi ;;
    member) rm -rf "$path" && cp -a "$home/profiles/carol${rel#profiles/Admin}" "$path" ;;
    other) rm -rf "$path" && cp -a "$work/other/$rel" "$path" ;;
  esac
}

declare -A outcome_count=()
cases=0

# Runs one case until it settles and prints its line.
run_case() {
  local name="$1"
  shift
  case "$name" in *"$pattern"*) ;; *) return ;; esac
  local pristine="$work/case-pristine" home="$work/case"
  chmod -R u+rwX "$pristine" "$home" 2>/dev/null
  rm -rf "$pristine" "$home" "$home.out" "$home.script"
  cp -a "$work/base" "$pristine"
  "$@" "$pristine" || { echo "$name: the damage could not be made"; return; }
  local prefix="" told="" outcome="" logged_in=0 answered_ok=0 pass rc out
  for pass in 1 2 3 4 5 6 7 8; do
    chmod -R u+rwX "$home" 2>/dev/null
    rm -rf "$home"
    cp -a "$pristine" "$home"
    run_client "$home" "$prefix$to_main"
    rc=$?
    out="$(cat "$home.out")"
    if grep -q "TBugAgent" <<<"$out"; then outcome="BUG AGENT"; break; fi
    if grep -q "Assertion failed" "$home/tolmclnt.log" 2>/dev/null; then outcome="ASSERTION"; break; fi
    if [ "$rc" = 124 ]; then outcome="HANG"; break; fi
    if grep -q "ui script: end of script" <<<"$out" && [ "$rc" = 0 ]; then
      if [ -n "$told" ] && [ "$answered_ok" = 1 ]; then outcome="told"; break; fi
      if [ -n "$told" ]; then
        # The way out must hold: the next start opens as usual.
        run_client "$home" "$login_admin$to_main"
        if grep -q "ui script: end of script" "$home.out" && ! grep -q TBugAgent "$home.out"; then
          outcome="way out"
        else
          outcome="FAILED (the start after the way out: $(grep -m1 'ui script: failed' "$home.out"))"
        fi
      else
        outcome="opened"
      fi
      break
    fi
    local failed
    failed="$(grep -m1 'ui script: failed' <<<"$out")"
    # Told, answered, and the program ended before its window: done.
    if [ -z "$failed" ] && [ -n "$told" ] && [ "$answered_ok" = 1 ]; then
      outcome="told"
      break
    fi
    case "$failed" in
      *"unexpected dialog TLoginForm"*)
        prefix+="$login_admin"
        logged_in=1
        ;;
      *"unexpected dialog TWorkOfflineForm"*)
        # No server to reach: the notice's Work Offline.
        prefix+=$'expect WorkOfflineForm\nclick WorkOfflineForm.btnWorkOffline\n'
        ;;
      *"unexpected dialog TFirstTimeConnectForm"*)
        prefix+=$'expect FirstTimeConnectForm\nclick FirstTimeConnectForm.ConnectBtn\n'
        ;;
      *"unexpected message"*)
        told="$(sed -e 's/.*unexpected message "\(.*\)" (the line.*/\1/' <<<"$failed")"
        prefix+=$'answer * Yes\n'
        ;;
      *"the message has no such button"*)
        # Told, not asked: after a log-in its dialog stays, and is closed.
        prefix="${prefix%answer \* Yes$'\n'}"$'answer * OK\n'
        if [ "$logged_in" = 1 ]; then prefix+=$'expect LoginForm\nclose LoginForm\n'; fi
        answered_ok=1
        ;;
      *"the program ended before this line ran"*)
        if [ -n "$told" ] && [ "$answered_ok" = 1 ]; then outcome="told"; else outcome="FAILED (ended, exit $rc)"; fi
        break
        ;;
      *)
        outcome="FAILED (exit $rc: ${failed:-no script line failed})"
        break
        ;;
    esac
  done
  [ -n "$outcome" ] || outcome="FAILED (did not settle: $(grep -m1 'ui script: failed' "$home.out"))"
  local summary="${outcome%% (*}"
  outcome_count[$summary]=$((${outcome_count[$summary]:-0} + 1))
  cases=$((cases + 1))
  told="${told//$home\//}"
  printf '%-48s %s%s\n' "$name" "$outcome" "${told:+: $told}"
  if [ -n "$keep" ]; then
    local kept="$keep/${name//\//_}"
    mkdir -p "$keep"
    chmod -R u+rwX "$home" 2>/dev/null
    rm -rf "$kept"
    cp -a "$home" "$kept"
    cp "$home.out" "$kept.out"
  fi
}

# A damage of one file or folder of the home.
damage_of() {
  local how="$1" rel="$2" home="$3"
  [ -e "$home/$rel" ] || [ "$how" = removed ] || return 1
  damage "$how" "$home/$rel" "$home" "$rel"
}

option_files=(tolmopt.odb tolmopt.gim tolmopt.lim LOGS/CURRENT.LOG)
profile_files=(profiles/Admin/main.odb profiles/Admin/main.gim profiles/Admin/main.lim profiles/Admin/LOGS/CURRENT.LOG)
for rel in "${option_files[@]}" "${profile_files[@]}"; do
  hows=(removed emptied cut zeroed random unreadable read-only swapped other)
  case "$rel" in profiles/*) hows+=(member) ;; esac
  for how in "${hows[@]}"; do run_case "$rel $how" damage_of "$how" "$rel"; done
done
# The folders of both databases, whole.
for rel in LOGS profiles/Admin/LOGS profiles/Admin profiles; do
  for how in removed unreadable read-only swapped; do run_case "$rel/ $how" damage_of "$how" "$rel"; done
done
run_case "profiles/Admin/ member" damage_of member profiles/Admin
run_case "profiles/Admin/ other" damage_of other profiles/Admin
other_options() { for f in "${option_files[@]}"; do damage other "$1/$f" "$1" "$f"; done; }
run_case "tolmopt.* other (whole)" other_options
for rel in tolmclnt.lock tolmclnt.log Server BUGRPT; do
  for how in unreadable swapped; do run_case "$rel $how" damage_of "$how" "$rel"; done
done
run_case "data folder read-only" damage_of read-only .
run_case "data folder unreadable" damage_of unreadable .

echo
line="damaged folders: $cases cases:"
for key in "opened" "way out" "told" "BUG AGENT" "ASSERTION" "HANG" "FAILED"; do line+=" ${outcome_count[$key]:-0} $key,"; done
echo "${line%,}"
bad=$((${outcome_count["BUG AGENT"]:-0} + ${outcome_count[ASSERTION]:-0} + ${outcome_count[HANG]:-0} + ${outcome_count[FAILED]:-0}))
[ "$bad" = 0 ]
