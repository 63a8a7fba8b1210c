#!/usr/bin/env bash
# Sets everything up on a fresh Debian 12 machine and puts the sample board on the
# network: installs the packages, builds, lays out ./board from sample/ (kept if it
# is already there) and serves it through kite-telnetd on localhost port 2323.
#
# The board ships without any password. On the first start, before any caller can
# reach it, the sysop logs on at the console under the SYSOPNAME of the control file
# and registers the sysop's account with a password of their own choosing.
#
# Options: --listen ADDR:PORT (default 127.0.0.1:2323, or KITE_LISTEN),
# --nodes FIRST-LAST (default 1-4, or KITE_NODES), --help.
set -euo pipefail
cd "$(dirname "$0")/.."
usage() {
  cat <<'USAGE'
Usage: scripts/run-sample.sh [--listen ADDR:PORT] [--nodes FIRST-LAST]

Installs what the board needs, builds it, lays out ./board from sample/ (an
existing ./board is kept) and puts it on the network through kite-telnetd.

  --listen ADDR:PORT  where callers connect (default 127.0.0.1:2323;
                      0.0.0.0:23 or [::]:23 for everybody)
  --nodes FIRST-LAST  nodes given to callers (default 1-4)
  --help              this text

Callers reach it with: telnet <address> <port>
USAGE
}
listen=${KITE_LISTEN:-127.0.0.1:2323}
nodes=${KITE_NODES:-1-4}
while (($#)); do
  case "$1" in
    --help | -h) usage; exit 0 ;;
    --listen) [ $# -ge 2 ] || { usage >&2; exit 2; }; listen=$2; shift 2 ;;
    --listen=*) listen=${1#--listen=}; shift ;;
    --nodes) [ $# -ge 2 ] || { usage >&2; exit 2; }; nodes=$2; shift 2 ;;
    --nodes=*) nodes=${1#--nodes=}; shift ;;
    *) echo "run-sample.sh: unknown option $1" >&2; usage >&2; exit 2 ;;
  esac
done
case "$listen" in
  *:[0-9]*) ;;
  *) echo "run-sample.sh: --listen takes ADDR:PORT, not $listen" >&2; exit 2 ;;
esac
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc 2>/dev/null || echo 2)" --target kite3 kite-relay kite-telnetd vxreader vxutil
if [ ! -d board ]; then
  cp -r sample board
fi
port=${listen##*:}
host=${listen%:*}
host=${host#[}
host=${host%]}

# Record 1 of the user file is the sysop's. Until it exists, whoever registers
# under SYSOPNAME becomes the sysop, so the board stays off the network until then.
ctl_value() {  # the value of a keyword of node 1's control file, quotes taken off
  grep -i -m1 "^$1[[:space:]]" board/Kite-1.CTL 2>/dev/null | sed "s/^[^[:space:]]*[[:space:]]*//" |
    tr -d "\r'\""
}
user_file_records() {
  local f name
  name=$(ctl_value USERFILE)
  f=$(find board -maxdepth 1 -iname "${name:-USERS.KT3}" -print -quit)
  if [ -z "$f" ]; then echo 0; return; fi
  echo $(( $(stat -c %s "$f") / 793 ))
}
if [ "$(user_file_records)" -lt 2 ]; then
  sysop=$(ctl_value SYSOPNAME || true)
  echo "First start: log on at the console as the sysop (${sysop:-SYSOPNAME of board/Kite-1.CTL})"
  echo "and register that account with a password of your own; log off (G) when done."
  if [ ! -t 0 ]; then
    echo "No terminal to do that on: run this script from a terminal once." >&2
    exit 1
  fi
  read -r -p "Press Enter to start the console session... " _
  (cd board && ../build/host/kite3 1 /L) || true
  if [ "$(user_file_records)" -lt 2 ]; then
    echo "The sysop's account was not created; the board stays off the network." >&2
    exit 1
  fi
fi

# Somebody else on the port: say so before claiming anything.
if ! python3 - "$host" "$port" <<'PY'
import socket, sys
host, port = sys.argv[1], int(sys.argv[2])
family = socket.AF_INET6 if ":" in host else socket.AF_INET
s = socket.socket(family, socket.SOCK_STREAM)
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
try:
    s.bind((host, port))
except OSError as e:
    sys.exit(1)
PY
then
  echo "run-sample.sh: $listen: address already in use (or not available here);" \
    "choose another with --listen ADDR:PORT" >&2
  exit 1
fi

echo
echo "The sample board is on the network. Reach it with:"
echo
echo "    telnet localhost ${port}"
echo
echo "kite-telnetd logs one line per call below. Ctrl-C stops taking calls and lets"
echo "running calls finish (up to 60 s); a second Ctrl-C ends them at once."
echo "What the nodes themselves print goes to board/NODES.LOG."
# The transfer batch files find kite-relay beside kite3.
export PATH="$PWD/build/host:$PATH"
exec build/frontend/kite-telnetd --board board --listen "$listen" --nodes "$nodes" \
  --node-log board/NODES.LOG
