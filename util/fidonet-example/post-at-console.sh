#!/usr/bin/env bash
# Posts one echomail message in area 1 (GENERAL) of a sample board, as the sysop
# at the board's console: `kite3 1 /L` in a tmux terminal, typed as a sysop
# would. On a board whose sysop has not registered yet, it registers the
# account first with PASSWORD; otherwise it logs on with it.
#   post-at-console.sh KITE3 BOARD PASSWORD SUBJECT TEXT
set -euo pipefail
window=console
source "$(dirname "$0")/console_lib.sh"
args 5 "KITE3 BOARD PASSWORD SUBJECT TEXT" "$@"
kite3=$(realpath "$1")
board=$2
password=$3
subject=$4
text=$5

start_in "$board" "$kite3" 1 /L
wait_for 20 screen_has "Please enter your FULL name below:" || fail "no name prompt"
$tmux send-keys -t "$window" "Board Sysop" Enter
known_or_new() { screen_has "Password (3 tries)" || screen_has "<R>egister"; }
wait_for 15 known_or_new || fail "neither a password prompt nor the registration question"
if screen_has "<R>egister"; then
  ask "Do you wish to <R>egister, <C>hange your name, or <D>isconnect ? " r Enter
  questionnaire "$password"
else
  ask " Password (3 tries) > " "$password" Enter
fi
# menu NAME KEY: at the prompt of menu NAME (whatever keys it lists), types KEY.
# What a command showed waits for a key before the menu comes again: one is
# pressed, as the sysop would after reading it.
at_menu() {
  local line
  line=$(cursor_line) || return 1
  case "$line" in
    "$1 menu ["*"->") return 0 ;;
    *"Press any Key..") $tmux send-keys -t "$window" Space; moved_on "$line" ;;
  esac
  return 1
}
menu() {
  wait_for 15 at_menu "$1" || fail "not at the $1 menu"
  $tmux send-keys -t "$window" "$2" Enter
}
to_menu
menu Main m
menu Messages e
ask "To: " All Enter
ask "Subject: " "$subject" Enter
ask "Private: " n Enter
ask " 1:" "$text" Enter
ask " 2:" Enter
ask_until "Saving message...." "Z-Spellcheck ? " s || fail "the message was not saved"
menu Messages g
ask "Logoff, Are you sure (Y/N) ? " y Enter
wait_for 20 screen_has "ended: 0" || fail "the console session did not end cleanly"
echo "Posted \"$subject\" in GENERAL of $board"
