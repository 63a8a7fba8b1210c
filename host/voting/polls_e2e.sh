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
# shellcheck source=../../frontend/e2e_lib.sh
source "$(dirname "$0")/../../frontend/e2e_lib.sh"
e2e_programs "$1" "$2"
need_tools telnet tmux od pgrep

readonly kUserRecord=793

board_copy kite-polls-e2e "$src"
fail() { board_fail "$1"; }
users=$(board_user_file)
# The tally row of answer $1 as shown last: "  3   *       1  100  Amber".
tally_row() {
  $tmux capture-pane -p -S - -t "$window" | grep -E "^ +$1  " | tail -1 | sed 's/[[:space:]]*$//'
}

# 1. The sysop registers at the console.
register_sysop SysPass99

# 2. A new caller registers and votes: Amber, answer 3 of vote topic 1.
start_telnetd "$build"
dial ann
new_user "ann example" Kite4Ann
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
sysop_console validate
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
