#!/usr/bin/env bash
# End to end through a real telnet client: Debian's telnet under tmux calls
# kite-telnetd serving the sample board with the real kite3, sees the logon screen
# and quits; afterwards node 1 is free in the front end and in NODES.KT3, so a second
# call gets node 1 again. Exit code 77 means skipped (a piece is not there yet).
#   telnet_e2e.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
. "$(dirname "$0")/e2e_lib.sh"
e2e_programs "$1" "$2"
need_tools telnet tmux od

board_copy kite-e2e "$src"
fail() { board_fail "$1"; }
window=e2e
# No --kite3: finding the kite3 of the build tree beside it is part of the check.
: >"$work/log"
"$telnetd" --board "$board" --listen "127.0.0.1:0" --nodes 1-2 2>"$work/log" &
pid=$!
wait_for 10 grep -q "listening on" "$work/log" || fail "kite-telnetd did not start"
port=$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$work/log" | head -1)
for call in 1 2; do
  $tmux kill-server 2>/dev/null || true
  $tmux new-session -d -s e2e -x 80 -y 25 "telnet 127.0.0.1 $port"
  wait_for 15 screen_has "Please enter your FULL name below:" || fail "call $call: no logon screen"
  screen_has "Node 1" || fail "call $call: not on node 1"
  $tmux send-keys -t e2e C-]
  wait_for 5 screen_has "telnet>" || fail "call $call: no telnet prompt"
  $tmux send-keys -t e2e "quit" Enter
  wait_for 15 calls_ended "$call" || fail "call $call: the call did not end"
done
in_use=$(record_byte "$board/NODES.KT3" 417 1 0 2>/dev/null)
[ "${in_use:-0}" = "0" ] || fail "node 1 still marked in use in NODES.KT3"
stop_telnetd
echo "PASS: two telnet calls saw the logon screen on node 1 and ended"
cat "$work/log"
