#!/usr/bin/env bash
# SSH callers end to end on a copy of the sample board, with real programs only:
#   1. the sysop registers at the console (kite3 1 /L in tmux);
#   2. kite-telnetd --ssh makes its host key (mode 0600) on first start;
#   3. Debian's ssh client (UTF-8 terminal in tmux, any user name, no SSH
#      password) reaches the board's logon, registers, sees the menu's box
#      lines as UTF-8, posts "café 25°C" to the sysop (stored in CP437) and
#      logs off; the log names the logon and a failed password;
#   4. a client holding another key for the address refuses to connect;
#   5. two SSH and two telnet callers are on four different nodes at once.
# Exit code 77 means skipped (a piece is not there).
#   ssh_e2e.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
. "$(dirname "$0")/e2e_lib.sh"
e2e_programs "$1" "$2"
need_tools ssh ssh-keygen telnet tmux od stat

board_copy kite-ssh-e2e "$src"
pids=()
stop_front_ends() {
  local p
  # The front ends end their calls (and so their kite3s) themselves on SIGTERM.
  for p in "${pids[@]}"; do kill -TERM "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
}
trap 'stop_front_ends; board_cleanup' EXIT

# The logs of both front ends.
fail() {
  echo "FAIL: $1"
  local f
  for f in "$work"/*.log; do [ -f "$f" ] && { echo "--- $f"; cat "$f"; }; done
  if [ -n "$window" ]; then
    echo "--- screen ($window)"; $tmux capture-pane -p -t "$window" || true
  fi
  exit 1
}
start() {  # NAME ARGS...: a front end whose log is $work/NAME.log; sets port
  local name=$1; shift
  "$telnetd" --board "$board" --kite3 "$kite3" --nodes 1-4 --max-per-address 4 --rate 50/60 \
    --grace 1 "$@" 2>"$work/$name.log" &
  pids+=($!)
  wait_for 10 grep -q "listening on" "$work/$name.log" || fail "$name did not start"
  port=$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$work/$name.log" | head -1)
}
ssh_call() {  # WINDOW USER [ssh options]: an SSH call in a UTF-8 terminal
  window=$1
  local user=$2; shift 2
  $tmux new-session -d -s "$window" -x 80 -y 30 \
    "LANG=C.UTF-8 ssh -p $ssh_port -o UserKnownHostsFile=$work/known_hosts \
     -o StrictHostKeyChecking=accept-new -o BatchMode=yes $* $user@127.0.0.1; \
     echo \"ssh ended: \$?\""
}

# 1. The sysop at the console.
register_sysop SysPass99 c

# 2. The SSH front end makes its key.
start sshd --ssh 127.0.0.1:0 --host-key "$work/host_key"
ssh_port=$port
[ "$(stat -c %a "$work/host_key")" = 600 ] || fail "the host key is not mode 0600"
grep -q "made a new host key" "$work/sshd.log" || fail "no word of the new host key"

# 3. A caller over SSH.
ssh_call ann "ann-from-ssh"
new_user "Ann Example" Kite4Ann c
to_menu
screen_has "┌────" || fail "the menu's box lines did not arrive as UTF-8"
$tmux send-keys -t ann m Enter
ask "->" k Enter
ask "Enter a private message to the sysop (Y/N) ? " y Enter
ask "Subject: " Weather Enter
wait_for 10 screen_has "Visual Editor" || fail "no editor"
$tmux send-keys -t ann -l "café 25°C"
$tmux send-keys -t ann Enter Escape
ask "Z-Spellchk ? " s Enter
ask "->" q Enter
to_menu
log_off
wait_for 15 screen_has "ssh ended: 0" || fail "ssh did not end after the logoff"
# The sysop's area of the sample is a VX area: its text is in SYSOP.BDY.
msg=$(find "$board/MSG/VX" -iname 'SYSOP.BDY' 2>/dev/null | head -1)
[ -n "$msg" ] || fail "no message stored"
od -An -tx1 "$msg" | tr -d '\n' | grep -q "63 61 66 82 20 32 35 f8 43" ||
  fail "the message is not stored in CP437: $(od -c "$msg" | tail -5)"
grep -q "logon ANN EXAMPLE on node 1 from 127.0.0.1" "$work/sshd.log" ||
  fail "no logon line in the log"

# A wrong password is logged with the name tried.
ssh_call wrong "x"
ask "> " "Ann Example" Enter
ask " Password (3 tries) > " Wrong1 Enter
wait_for 10 grep -q "failed password for ANN EXAMPLE" "$work/sshd.log" ||
  fail "no failed-password line in the log"
$tmux kill-session -t wrong

# 4. Another key for the same address: the client refuses.
ssh-keygen -q -t ed25519 -N "" -f "$work/other_key"
echo "[127.0.0.1]:$ssh_port $(cut -d' ' -f1-2 "$work/other_key.pub")" >"$work/wrong_hosts"
set +e
LANG=C.UTF-8 timeout 20 ssh -p "$ssh_port" -o UserKnownHostsFile="$work/wrong_hosts" \
  -o StrictHostKeyChecking=yes -o BatchMode=yes x@127.0.0.1 true </dev/null 2>"$work/wrong.err"
rc=$?
set -e
[ "$rc" = 255 ] && grep -q "REMOTE HOST IDENTIFICATION HAS CHANGED" "$work/wrong.err" ||
  fail "a wrong host key was not refused (exit $rc): $(cat "$work/wrong.err")"

# 5. Two SSH and two telnet callers at once, on the same board, once the
#    calls before have given their nodes back.
wait_for 15 grep -q "node 1: call ended" "$work/sshd.log" || fail "node 1 was not given back"
wait_for 15 grep -q "node 2: call ended" "$work/sshd.log" || fail "node 2 was not given back"
start telnetd --listen 127.0.0.1:0
telnet_port=$port
for w in s1 s2; do ssh_call "$w" "$w"; done
for w in t1 t2; do
  $tmux new-session -d -s "$w" -x 80 -y 25 "telnet 127.0.0.1 $telnet_port"
done
nodes=
for w in s1 s2 t1 t2; do
  window=$w
  wait_for 20 screen_has "Please enter your FULL name below:" || fail "$w got no logon"
  n=$($tmux capture-pane -p -S - -t "$w" | sed -n 's/.* Node \([0-9]*\) - .*/\1/p' | head -1)
  nodes="$nodes $n"
done
[ "$(echo $nodes | tr ' ' '\n' | sort -u | wc -l)" = 4 ] || fail "callers share a node:$nodes"
echo "PASS: SSH caller registered, posted in CP437 and logged off; wrong key refused;"
echo "      nodes of two SSH and two telnet callers:$nodes"
