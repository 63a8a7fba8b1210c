#!/usr/bin/env bash
# Nodes, chat, doors and the sysop's console end to end on a copy of the sample
# board, with real programs only (kite-telnetd, kite3, kite-console, Debian's
# telnet, all under tmux):
#   1. two callers on nodes 1 and 2; the second sees the first in who's on,
#      pages the first from the chat, and they talk in a channel both ways;
#   2. a door echoes its arguments: the caller's name (with shell characters
#      the name rules allow) arrives as separate words, expanded by nobody;
#      the sample door greets the caller by the name in DOOR32.SYS;
#   3. kite-console shows node 1's screen; the caller's sysop page rings every
#      attached console and is answered there; Alt-C typed at the console
#      starts the sysop chat, which works both ways;
#   4. an exit door runs from kite-telnetd and the caller comes back logged on.
# Exit code 77 means skipped (a piece is not there).
#   nodes_e2e.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
# shellcheck source=../../frontend/e2e_lib.sh
source "$(dirname "$0")/../../frontend/e2e_lib.sh"
e2e_programs "$1" "$2"
console=$build/host/console/kite-console
need_files "$console"
need_tools telnet tmux od stat pgrep

board_copy kite-nodes-e2e "$src"
watcher=
trap '[ -z "$watcher" ] || kill "$watcher" 2>/dev/null || true; board_cleanup' EXIT
# A door that shows each argument it got in brackets, as a plain and as an
# exit door.
cat >"$board/doors/args.sh" <<'DOOR'
#!/bin/sh
for a in "$@"; do printf '[%s]\r\n' "$a"; done
printf 'Any key: '
dd bs=1 count=1 >/dev/null 2>&1
DOOR
chmod +x "$board/doors/args.sh"
# New callers are not validated yet: the doors key is opened to them here.
for n in 1 2; do
  sed -i -e 's|^ENDDOORTABLE|3 0 N doors/args.sh Show the arguments\n4 0 E doors/args.sh Arguments, as an exit door\nENDDOORTABLE|' \
    -e 's|^1 D 50  V |1 D 0   A |' "$board/Kite-$n.CTL"
done
# The screens of every window and the callers' logs: several terminals at once.
fail() {
  echo "FAIL: $1"
  if [ -f "$work/log" ]; then echo "--- kite-telnetd log"; cat "$work/log"; fi
  local w
  for w in 1 2; do
    echo "--- caller log $w"; tail -n 8 "$board/CALLERS$w.KT3" 2>/dev/null | tr -d '\r' || true
  done
  for w in ann bob sysop; do
    echo "--- screen ($w)"; $tmux capture-pane -p -t "$w" 2>/dev/null || true
  done
  cat "$work/trace" 2>/dev/null || true
  if [ -n "${KITE_E2E_KEEP:-}" ]; then echo "kept: $work (tmux -L $board_sock)"; trap - EXIT; fi
  exit 1
}
on() { window=$1; }
at_menu() { at_prompt "->" && cursor_line | grep -q '^Main menu \['; }
# menu KEY: the key at the main menu prompt, then Enter once it is echoed.
key() {
  to_menu
  echo "key $window: $*" >>"$work/trace"
  if [ "$1" = Enter ]; then $tmux send-keys -t "$window" Enter; return; fi
  $tmux send-keys -t "$window" "$1"
  wait_for 5 at_prompt "-> $1" || fail "$window did not take the menu key $1"
  $tmux send-keys -t "$window" Enter
}
register() {  # WINDOW NAME PASSWORD
  dial "$1"
  new_user "$2" "$3"
  to_menu
}
node_socket_up() { [ -S "$board/KITECON$1.SCK" ]; }

# The sysop's account first, at the console.
register_sysop SysPass99

# 1. Two callers; who's on, a page from the chat, lines both ways.
start_telnetd "$build"
register ann "ann o'neil\$(id)" Kite4Ann
register bob "bob example" Kite4Bob
on ann; screen_has "Node 1" || fail "ann is not on node 1"
on bob; key w
see "Node: 1  ANN O'NEIL\$(ID) is currently at the Main menu"
see "Node: 2  BOB EXAMPLE is currently seeing who's on other nodes"
key h
see "Welcome to Multiuser Chat!"
ask ">" "/p" Enter
ask "Page which node #, ? to list, or Q to quit ? " 1 Enter
ask "Page Ann O'neil\$(id) (Y/N) ? " y Enter
see "Sending a page to Ann O'neil\$(id)."
on ann; key Enter
see "You are being paged to enter CHAT by Bob Example on node #2!"
ask "Enter chat (Y/N) ? " y Enter
see "Welcome to Multiuser Chat!"
on bob; see "Ann O'neil\$(id) has entered."
$tmux send-keys -t bob "hello ann, from bob" Enter
on ann; see "[BOB EXAMPLE]"; see "hello ann, from bob"
$tmux send-keys -t ann "hi bob, ann here" Enter
on bob; see "[ANN O'NEIL\$(ID)]"; see "hi bob, ann here"
on ann; ask ">" "/q" Enter; to_menu
on bob; see "Ann O'neil\$(id) has left."
ask ">" "/q" Enter; to_menu

# 2. Doors: the arguments as the door got them, then the sample door.
on ann; key d
ask "Enter door number, [?] to list, or <enter> to quit : " 3 Enter
see "[O'NEIL\$(ID)]"
screen_has "[ANN]" || fail "the first name did not arrive as its own argument"
ask "Any key: " Enter
to_menu
[ ! -e "$board/X" ] || fail "a caller's word ran as a command"
key d
ask "Enter door number, [?] to list, or <enter> to quit : " 1 Enter
see "Hello, ANN O'NEIL\$(ID)! This is the sample door on node 1."
ask "Press any key to go back to the board: " x
to_menu
grep -qa "door exited with code 0" "$board/CALLERS1.KT3" || fail "the door's exit code is not logged"

# 3. The sysop's console on node 1.
wait_for 5 node_socket_up 1 || fail "node 1 has no console socket"
[ "$(stat -c %a "$board/KITECON1.SCK")" = 600 ] || fail "the console socket is not 0600"
# A second console that only watches; its keyboard is a pipe kept open here.
mkfifo "$work/watch.keys"
"$console" -d "$board" 1 <"$work/watch.keys" >"$work/watch.out" 2>&1 &
watcher=$!
exec 7>"$work/watch.keys"
$tmux new-session -d -s sysop -x 80 -y 25 "'$console' -d '$board' 1; echo \"console ended: \$?\""
on sysop; see "Main menu ["
on ann; key p
ask "Page the sysop ? " y Enter
on sysop; see "Now bothering the Sysop"
wait_for 10 grep -q $'\a' "$work/watch.out" || fail "the page did not ring the watching console"
$tmux send-keys -t sysop x
on ann; see "Chat mode enabled. ESC exits."
$tmux send-keys -t sysop "hello from the sysop"
see "hello from the sysop"
$tmux send-keys -t ann "thanks, sysop"
on sysop; see "thanks, sysop"
$tmux send-keys -t sysop Escape
on ann; to_menu
$tmux send-keys -t sysop M-c
see "Chat mode enabled. ESC exits." 
on sysop; see "Chat mode enabled. ESC exits."
$tmux send-keys -t sysop "hot key chat"
on ann; see "hot key chat"
$tmux send-keys -t ann "both ways"
on sysop; see "both ways"
# The caller's ESC ends it; the hot key came in at the menu prompt, which
# is shown again and takes keys.
$tmux send-keys -t ann Escape
on ann; wait_for 10 at_menu || fail "the hot key chat did not end at the menu prompt"
$tmux send-keys -t ann Enter
to_menu
# Detaching leaves the call alone.
$tmux send-keys -t sysop C-]
on sysop; see "console ended: 0"
on ann; key w
see "Node: 1  ANN O'NEIL\$(ID) is currently"

# 4. An exit door: kite-telnetd runs it, the caller comes back logged on.
on ann; key d
ask "Enter door number, [?] to list, or <enter> to quit : " 4 Enter
see "Please Stand By...."
see "[O'NEIL\$(ID)]"
ask "Any key: " Enter
ask " Password (3 tries) > " Kite4Ann Enter
to_menu
grep -qa "returned from door" "$board/CALLERS1.KT3" || fail "the door return is not logged"
[ ! -e "$board/KITETIM1.DAT" ] || fail "the resume file was left to be used again"
[ ! -e "$board/X" ] || fail "a caller's word ran as a command"
for w in ann bob; do
  on $w; key g
  ask "Logoff, Are you sure (Y/N) ? " y Enter
  see "telnet ended: 0" 15
done
stop_telnetd
echo "PASS: who's on, a page and a chat between two telnet callers; doors with"
echo "      the caller's words as plain arguments; the sysop's console; an exit door"
