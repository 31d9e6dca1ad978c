#!/usr/bin/env bash
# Installs what is missing, builds, and starts the programs.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
"$here/scripts/deps.sh"
"$here/scripts/build.sh"
build="${TOLM_BUILD_DIR:-$here/build}"

started=0
for prog in tolmsrv9x tolmclnt tolmmon; do
  exe=$(find "$build" -maxdepth 3 -type f -name "$prog" -perm -u+x 2>/dev/null | head -n 1)
  if [ -n "$exe" ]; then
    if [ "$prog" = tolmsrv9x ]; then
      # Headless, on its own data folder; the database is created at the first start.
      data="$build/server-data"
      mkdir -p "$data"
      echo "Starting $prog on the data folder $data"
      "$exe" --data-dir "$data" &
      echo "$prog runs as process $!; stop it with Ctrl+C here or: kill -TERM $!"
    else
      echo "Starting $prog"
      "$exe" &
    fi
    started=1
  else
    echo "$prog is not built yet."
  fi
done
if [ "$started" = 1 ]; then wait; fi
