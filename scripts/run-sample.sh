#!/usr/bin/env bash
# Sets everything up on a fresh Debian 12 machine and starts the sample board:
# installs the packages, builds, lays out ./board from sample/ (kept if it is
# already there) and starts the board on it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc 2>/dev/null || echo 2)"
if [ ! -d board ]; then
  cp -r sample board
fi
cd board
exec ../build/host/kite3 1 /L
