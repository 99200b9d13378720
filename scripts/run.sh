#!/usr/bin/env bash
# Sets up, builds and starts Tunekite.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTK_BUILD_TESTS=OFF -DTK_BUILD_BENCH=OFF >/dev/null
# The Quavio simulator too, to try the program without a device (see the README).
cmake --build build/release --target tunekite quavio-sim
exe=build/release/bin/tunekite
# Live capture needs raw-socket rights: give them to the program, not a root window.
SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
$SUDO setcap cap_net_raw,cap_net_admin=eip "$exe" 2>/dev/null ||
  echo "run: could not grant capture rights; Tunekite will list adapters but not capture" >&2
exec "$exe" "$@"
