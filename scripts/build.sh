#!/usr/bin/env bash
# Configures and builds into ./build (or $TOLM_BUILD_DIR). TOLM_WERROR=ON
# turns compiler warnings into errors (CI sets it).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${TOLM_BUILD_DIR:-$here/build}"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${TOLM_BUILD_TYPE:-RelWithDebInfo}" \
  -DTOLM_WERROR="${TOLM_WERROR:-OFF}" "$@" >/dev/null
cmake --build "$build" -j "$(nproc)"
