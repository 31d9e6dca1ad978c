#!/usr/bin/env bash
# Installs what is missing, builds, and starts the client from the runnable
# program folder the build lays out (build/bin: tolmclnt with tolmsrv9x beside
# it). The client starts its own private server on loopback ports and stops
# it when its main window closes; arguments go to the client.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
"$here/scripts/deps.sh"
"$here/scripts/build.sh"
build="${TOLM_BUILD_DIR:-$here/build}"
client="$build/bin/tolmclnt"
if [ ! -x "$client" ]; then
  echo "tolmclnt is not built (is the window layer switched off with -DTOLM_BUILD_UI=OFF?)." >&2
  exit 1
fi
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}${QT_QPA_PLATFORM:-}" ]; then
  echo "No display: run ./run.sh in a desktop session, over 'ssh -X', or on a virtual display:" >&2
  echo "  xvfb-run -a -s '-screen 0 1280x1024x24' ./run.sh" >&2
fi
data="${TOLM_HOME:-${XDG_DATA_HOME:-$HOME/.local/share}/tolm}"
echo "Starting $client (data folder $data)"
exec "$client" "$@"
