#!/usr/bin/env bash
# Writes one netmail in vxreader's NETMAIL area of a sample board, as its sysop
# would: vxreader in a tmux terminal, logged in as "Board Sysop" (the first time
# with no reader password and no lastread store), Alt-E, the addressee, the
# address, the subject, private, the text, Alt-S, Esc.
#   write-netmail.sh VXREADER BOARD TO ADDRESS SUBJECT TEXT
set -euo pipefail
window=reader
source "$(dirname "$0")/console_lib.sh"
args 6 "VXREADER BOARD TO ADDRESS SUBJECT TEXT" "$@"
vxreader=$(realpath "$1")
board=$2
to=$3
address=$4
subject=$5
text=$6
key() { $tmux send-keys -t "$window" "$@"; }
alt() { key Escape "$1"; }  # a terminal's Alt-letter
at_message_screen() { screen_has "[ALT-H = help]"; }

start_in "$board" "$vxreader"
wait_for 15 screen_has "What is your name ?" || fail "no login box"
key "Board Sysop" Enter
wait_for 10 screen_has "correct (Y/N) ?" || fail "the name was not taken"
key y
new_or_known() { screen_has "Password ?" || at_message_screen; }
wait_for 15 new_or_known || fail "no login"
if ! at_message_screen; then
  key Enter  # no reader password
  ask "BBS type ? " 3 Enter
  wait_for 10 screen_has "3, correct (Y/N) ?" || fail "no bbs type question"
  key y
fi
wait_for 15 at_message_screen || fail "no message screen"
screen_has "NETMAIL" || fail "the reader did not start in the NETMAIL area"
alt e
ask "To: " "$to" Enter
ask "To: $to, " "$address" Enter
ask "Subject: " "$subject" Enter
ask "Private: " y
wait_for 10 screen_has "[Alt-S Save]" || fail "no editor"
key -l "$text"
alt s
# The editor's status bar gives way to the message screen's once it is saved.
saved() { ! $tmux capture-pane -p -t "$window" | grep -qF "[Alt-S Save]" && at_message_screen; }
wait_for 10 saved || fail "the message was not saved"
key Escape
wait_for 15 screen_has "ended: 0" || fail "vxreader did not end cleanly"
echo "Wrote netmail \"$subject\" to $to at $address on $board"
