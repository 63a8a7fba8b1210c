#!/usr/bin/env bash
# Writes Kite-2.CTL .. Kite-<n>.CTL (default 50) as copies of Kite-1.CTL, so that
# every node of the sample board (and of a load test) has its control file.
# Edit Kite-1.CTL and run this again to pass a change on to every node.
set -euo pipefail
cd "$(dirname "$0")"
last=${1:-50}
for ((n = 2; n <= last; n++)); do
  cp Kite-1.CTL "Kite-$n.CTL"
done
