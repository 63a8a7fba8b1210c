#!/usr/bin/env bash
# End to end through a real telnet client: Debian's telnet under tmux calls
# kite-telnetd serving the sample board with the real kite3, sees the logon screen
# and quits; afterwards node 1 is free in the front end and in NODES.KT3, so a second
# call gets node 1 again. Exit code 77 means skipped (a piece is not there yet).
#   telnet_e2e.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
src=$2
kite3=$build/host/kite3
telnetd=$build/frontend/kite-telnetd
for need in "$kite3" "$telnetd" "$src/sample/Kite-1.CTL"; do
  if [ ! -e "$need" ]; then echo "skipped: $need is missing"; exit 77; fi
done
for tool in telnet tmux od; do
  command -v "$tool" >/dev/null || { echo "skipped: no $tool"; exit 77; }
done

work=$(mktemp -d)
sock="kite-e2e-$$"
pid=
cleanup() {
  tmux -L "$sock" kill-server 2>/dev/null || true
  if [ -n "$pid" ]; then kill -KILL "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
cp -r "$src/sample" "$work/board"
"$telnetd" --board "$work/board" --listen "127.0.0.1:0" --nodes 1-2 2>"$work/log" &
pid=$!

# wait_for SECONDS COMMAND...: retries COMMAND every 0.1 s.
wait_for() {
  # KITE_E2E_SLOWDOWN stretches every wait for slow builds (the sanitizers).
  local tries=$(( $1 * 10 * ${KITE_E2E_SLOWDOWN:-1} )); shift
  while ! "$@" >/dev/null 2>&1; do
    tries=$((tries - 1))
    if [ "$tries" -le 0 ]; then return 1; fi
    sleep 0.1
  done
}
screen_has() { tmux -L "$sock" capture-pane -p -t e2e | grep -qF "$1"; }
calls_ended() { [ "$(grep -c 'node 1: call ended' "$work/log")" -ge "$1" ]; }
fail() {
  echo "FAIL: $1"
  echo "--- kite-telnetd log"; cat "$work/log"
  echo "--- screen"; tmux -L "$sock" capture-pane -p -t e2e 2>/dev/null || true
  exit 1
}

wait_for 10 grep -q "listening on" "$work/log" || fail "kite-telnetd did not start"
port=$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$work/log" | head -1)
for call in 1 2; do
  tmux -L "$sock" kill-server 2>/dev/null || true
  tmux -L "$sock" new-session -d -s e2e -x 80 -y 25 "telnet 127.0.0.1 $port"
  wait_for 15 screen_has "Please enter your FULL name below:" || fail "call $call: no logon screen"
  screen_has "Node 1" || fail "call $call: not on node 1"
  tmux -L "$sock" send-keys -t e2e C-]
  wait_for 5 screen_has "telnet>" || fail "call $call: no telnet prompt"
  tmux -L "$sock" send-keys -t e2e "quit" Enter
  wait_for 15 calls_ended "$call" || fail "call $call: the call did not end"
done
in_use=$(od -An -tu1 -j 417 -N1 "$work/board/NODES.KT3" 2>/dev/null | tr -d ' ')
[ "${in_use:-0}" = "0" ] || fail "node 1 still marked in use in NODES.KT3"
kill -TERM "$pid"
wait "$pid" || fail "kite-telnetd did not stop cleanly"
pid=
echo "PASS: two telnet calls saw the logon screen on node 1 and ended"
cat "$work/log"
