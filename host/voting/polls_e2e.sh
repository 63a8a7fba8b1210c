#!/usr/bin/env bash
# End to end on a copy of the sample board, with real programs only:
#   1. the sysop registers at the console (kite3 1 /L in tmux);
#   2. a new caller registers through kite-telnetd (Debian's telnet in tmux),
#      votes in the polls menu, sees the tally move, and logs off;
#   3. the sysop validates the caller at the console with the validation walk
#      and changes their own age with the quick editor (Alt-E);
#   4. the caller calls again with the validated menus, comments on the
#      current-events topic, and logs off.
# Afterwards the comment is a message in the topic's area (MSG\SYSOP), the
# caller's record holds the vote, level 100 and the validated mark.
# Exit code 77 means skipped (a piece is not there).
#   polls_e2e.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
kite3=$build/host/kite3
telnetd=$build/frontend/kite-telnetd
for need in "$kite3" "$telnetd" "$src/sample/Kite-1.CTL"; do
  if [ ! -e "$need" ]; then echo "skipped: $need is missing"; exit 77; fi
done
for tool in telnet tmux od pgrep; do
  command -v "$tool" >/dev/null || { echo "skipped: no $tool"; exit 77; }
done

readonly kUserRecord=793

work=$(mktemp -d)
board=$work/board
sock="kite-polls-e2e-$$"
pid=
console_shell=
cleanup() {
  local child
  if [ -n "$console_shell" ]; then
    for child in $(pgrep -P "$console_shell" 2>/dev/null); do kill -KILL "$child" || true; done
  fi
  tmux -L "$sock" kill-server 2>/dev/null || true
  if [ -n "$pid" ]; then kill -KILL "$pid" 2>/dev/null || true; fi
  if [ -n "${KEEP:-}" ]; then echo "kept $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT
cp -r "$src/sample" "$board"
users=$board/$(grep -i -m1 '^USERFILE[[:space:]]' "$board/Kite-1.CTL" | awk '{print $2}' | tr -d '\r')
echo "set -g remain-on-exit on" >"$work/tmux.conf"
tmux="tmux -L $sock -f $work/tmux.conf"
window=

wait_for() {
  # KITE_E2E_SLOWDOWN stretches every wait for slow builds (the sanitizers).
  local tries=$(( $1 * 10 * ${KITE_E2E_SLOWDOWN:-1} )); shift
  while ! "$@" >/dev/null 2>&1; do
    tries=$((tries - 1))
    if [ "$tries" -le 0 ]; then return 1; fi
    sleep 0.1
  done
}
fail() {
  echo "FAIL: $1"
  if [ -f "$work/log" ]; then echo "--- kite-telnetd log"; cat "$work/log"; fi
  if [ -n "$window" ]; then
    echo "--- screen ($window)"; $tmux capture-pane -p -t "$window" 2>/dev/null || true
  fi
  exit 1
}
cursor_line() {
  local y
  y=$($tmux display-message -p -t "$window" '#{cursor_y}') || return 1
  $tmux capture-pane -p -t "$window" | sed -n "$((y + 1))p" | sed 's/[[:space:]]*$//'
}
at_prompt() {
  local want=${1%"${1##*[![:space:]]}"} line
  line=$(cursor_line) || return 1
  [ "${line%"$want"}" != "$line" ]
}
screen_has() { $tmux capture-pane -p -S - -t "$window" | grep -qF -- "$1"; }
ask() {
  local prompt=$1; shift
  wait_for 15 at_prompt "$prompt" || fail "no prompt \"$prompt\""
  $tmux send-keys -t "$window" "$@"
}
give_name() {
  wait_for 20 at_prompt ">" || fail "no name prompt"
  wait_for 5 screen_has "Please enter your FULL name below:" || fail "no name question"
  $tmux send-keys -t "$window" "$1" Enter
}
questionnaire() {
  ask "Please enter a password to use (10 chars max) ? " "$1" Enter
  ask "Street address > " "1 Main St" Enter
  ask "What city are you calling from ? " Phoenix Enter
  ask "live: (i.e. California = CA)" AZ Enter
  ask "What is your zip-code ? " 85001 Enter
  ask "Data phone > " 602-555-7777 Enter
  ask "Voice phone > " 602-555-8888 Enter
  ask "Your age > " 30 Enter
  ask "Sex: (M/F) " f Enter
  ask "Please choose one of the above: " 5 Enter
  ask "Alias > " Enter
  ask "Graphics: [N]one, [A]scii, [C]olor, [M]usic, [H]elp ? " n Enter
}
# To a menu prompt ("Main menu [", "Polls menu [" ...), past the logon screens.
to_menu() {
  local want=${1:-Main} tries=300 line
  while :; do
    line=$(cursor_line) || line=
    case "$line" in
      *"Press any key"* | *"Press any Key.."* | *"<More>"*) $tmux send-keys -t "$window" Space ;;
      *"Bulletins: List"*"?") $tmux send-keys -t "$window" q Enter ;;
      *"/N) ?") $tmux send-keys -t "$window" n Enter ;;
      *"Do you want a listing of them ?"*) $tmux send-keys -t "$window" n Enter ;;
      "$want menu ["*"->") break ;;
    esac
    tries=$((tries - 1))
    [ "$tries" -gt 0 ] || fail "did not reach the $want menu"
    sleep 0.1
  done
}
menu_key() {
  to_menu "$1"
  $tmux send-keys -t "$window" "$2" Enter
}
log_off() {
  menu_key "${1:-Main}" g
  ask "Logoff, Are you sure (Y/N) ? " y Enter
}
record_byte() { od -An -tu1 -j $(( $2 * $3 + $4 )) -N1 "$1" | tr -d ' '; }
calls_ended() { [ "$(grep -c 'node 1: call ended' "$work/log")" -ge "$1" ]; }
start_telnetd() {
  : >"$work/log"
  "$telnetd" --board "$board" --listen "127.0.0.1:0" --nodes 1-2 --kite3 "$kite3" \
    2>"$work/log" &
  pid=$!
  wait_for 10 grep -q "listening on" "$work/log" || fail "kite-telnetd did not start"
  port=$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$work/log" | head -1)
}
stop_telnetd() {
  kill -TERM "$pid"
  wait "$pid" || fail "kite-telnetd did not stop cleanly"
  pid=
}
dial() {
  window=$1
  $tmux new-session -d -s "$window" -x 80 -y 25 \
    "telnet 127.0.0.1 $port; echo \"telnet ended: \$?\""
}
call_over() {
  screen_has "telnet ended: 0" && screen_has "Connection closed by foreign host."
}
console() {
  window=$1
  $tmux new-session -d -s "$window" -x 80 -y 25 -c "$board" \
    "'$kite3' 1 /L; echo \"kite3 ended: \$?\""
  console_shell=$($tmux display-message -p -t "$window" '#{pane_pid}')
}
console_over() {
  wait_for 20 screen_has "kite3 ended: 0" || fail "the console session did not end cleanly"
  console_shell=
}
# The tally row of answer $1 as shown last: "  3   *       1  100  Amber".
tally_row() {
  $tmux capture-pane -p -S - -t "$window" | grep -E "^ +$1  " | tail -1 | sed 's/[[:space:]]*$//'
}

# 1. The sysop registers at the console.
console sysop
give_name "Board Sysop"
ask "Do you wish to <R>egister, <C>hange your name, or <D>isconnect ? " r Enter
questionnaire SysPass99
log_off
console_over

# 2. A new caller registers and votes: Amber, answer 3 of vote topic 1.
start_telnetd
dial ann
give_name "ann example"
ask "Do you wish to <R>egister, <C>hange your name, or <D>isconnect ? " r Enter
questionnaire Kite4Ann
menu_key Main u
menu_key Polls v
ask "Topic Number to vote on, [L] to list, or [Q] to quit ? " 1 Enter
ask "Option to choose, [L] to list, or [Q] to quit ? " 3 Enter
wait_for 10 screen_has "Done." || fail "the vote was not taken"
before=$(tally_row 3)
[ "$before" = "  3           0    0  Amber" ] || fail "tally before the vote: [$before]"
ask "Option to choose, [L] to list, or [Q] to quit ? " l Enter
wait_for 10 [ "$(tally_row 3)" = "  3   *       1  100  Amber" ] ||
  fail "the tally did not move: [$(tally_row 3)]"
ask "Option to choose, [L] to list, or [Q] to quit ? " q Enter
ask "Topic Number to vote on, [L] to list, or [Q] to quit ? " q Enter
# Not validated yet: no comment key on the polls menu.
to_menu Polls
screen_has "[C] Current events" && fail "an unvalidated caller was offered the comment key"
log_off Polls
wait_for 15 calls_ended 1 || fail "the caller's call did not end"
wait_for 10 call_over || fail "telnet did not see the end of the call"
[ "$(record_byte "$users" $kUserRecord 2 778)" = 3 ] || fail "the vote is not in the user record"

# 3. The sysop validates the caller at the console.
console validate
give_name "Board Sysop"
ask " Password (3 tries) > " SysPass99 Enter
to_menu Main
$tmux send-keys -t "$window" M-e
wait_for 10 screen_has "User editor 1..31, [Q]uit ?" || fail "Alt-E showed no quick editor"
$tmux send-keys -t "$window" 8 Enter
wait_for 10 screen_has "Age :" || fail "the quick editor asked no age"
$tmux send-keys -t "$window" 44 Enter q Enter
menu_key Main '!'
menu_key Sysop v
ask "ANN EXAMPLE Validate, Delete (lock-out), Skip, Quit ? " v Enter
log_off Sysop
console_over
[ "$(record_byte "$users" $kUserRecord 2 63)" = 100 ] || fail "the caller's level is not 100"
[ "$(record_byte "$users" $kUserRecord 1 159)" = 44 ] || fail "the quick editor's age was not saved"

# 4. The caller comes back validated and comments on the topic.
dial ann-again
give_name "ann example"
ask " Password (3 tries) > " Kite4Ann Enter
menu_key Main u
to_menu Polls
screen_has "[C] Comment on a current event" || fail "no comment key after validation"
menu_key Polls c
ask "Topic Number to comment on, [L] to list, or [Q] to quit ? " 1 Enter
ask "Comment on this topic (Y/N) ? " y Enter
wait_for 10 screen_has "Enter comment now. Type a blank line to exit entry mode." ||
  fail "no comment entry"
ask " 3:" "More FidoNet echoes, please." Enter
ask " 4:" Enter
wait_for 10 screen_has "Enter: Cont, Edit, Del, Ins, List" || fail "no entry menu"
ask "?" s Enter
ask "Do you wish to VOTE on this topic as well (Y/N) ? " n Enter
ask "Topic Number to comment on, [L] to list, or [Q] to quit ? " q Enter
log_off Polls
wait_for 15 calls_ended 2 || fail "the second call did not end"
wait_for 10 call_over || fail "telnet did not see the end of the second call"
stop_telnetd

# The topic's area (SYSOP) is a VX area of the sample: its index and body files.
area_files=$(find "$board/MSG/VX" -iname 'SYSOP.*')
[ -n "$area_files" ] || fail "no message in the topic's area SYSOP"
grep -qaF "More FidoNet echoes, please." $area_files || fail "the comment text is not in the area"
grep -qaF "> What should this board carry next?" $area_files || fail "the question is not quoted"
grep -qaF "Board ideas" $area_files || fail "the subject is not the topic's name"
[ "$(record_byte "$users" $kUserRecord 2 778)" = 3 ] || fail "the vote did not survive the calls"
echo "PASS: a caller voted over telnet and saw the tally move; the sysop validated the"
echo "      caller at the console; the validated caller commented on the topic into"
echo "      the VX area SYSOP ($(echo $area_files | xargs -n1 basename | tr '\n' ' '))"
