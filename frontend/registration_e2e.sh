#!/usr/bin/env bash
# End to end registration on a copy of the sample board, with real programs only:
#   1. before the sysop's account exists, a caller through kite-telnetd (Debian's
#      telnet under tmux) cannot register as the sysop, nor as anybody else;
#   2. the sysop registers at the console (kite3 1 /L in a tmux terminal), which
#      makes user record 1;
#   3. a new caller registers through kite-telnetd with the whole questionnaire,
#      reaches the main menu and logs off; then logs on again with the password.
# Afterwards node 1 is free in NODES.KT3, the user file holds the sysop and the
# caller, and neither clear-text password is anywhere in it.
# Exit code 77 means skipped (a piece is not there).
#   registration_e2e.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
. "$(dirname "$0")/e2e_lib.sh"
e2e_programs "$1" "$2"
need_tools telnet tmux od dd stat pgrep

readonly kUserRecord=793
readonly kNodeRecord=417
readonly kSysopPassword=SysPass99
readonly kCallerPassword=Kite4Ann

board_copy kite-reg-e2e "$src"
fail() { board_fail "$1"; }
users=$(board_user_file)
# Logs off with the main menu's key.
main_log_off() {
  screen_has "[G] Goodbye (log off)" || fail "the main menu shows no log-off key"
  log_off
}
# record_name FILE RECORD_SIZE N [OFFSET]: the length-prefixed name at OFFSET (0)
# of record N.
record_name() {
  local at=$(( $2 * $3 + ${4:-0} )) len
  len=$(od -An -tu1 -j "$at" -N1 "$1" | tr -d ' ')
  dd if="$1" bs=1 skip=$((at + 1)) count="${len:-0}" status=none
}
user_records() { echo $(( $(stat -c %s "$users" 2>/dev/null || echo 0) / kUserRecord )); }

# 1. No sysop yet: the sysop's account is refused on a caller's line, and so is
#    every other new user.
start_telnetd "$build"
dial refused
give_name "board sysop"
ask "Do you wish to <R>egister, <C>hange your name, or <D>isconnect ? " r Enter
wait_for 10 screen_has "can only be created at the console" ||
  fail "the sysop's account was not refused on a remote line"
give_name "ann example"
ask "Do you wish to <R>egister, <C>hange your name, or <D>isconnect ? " r Enter
wait_for 10 screen_has "cannot be registered until the sysop has registered" ||
  fail "a new user was not refused before the sysop registered"
give_name "ann example"
ask "Do you wish to <R>egister, <C>hange your name, or <D>isconnect ? " d Enter
wait_for 15 calls_ended 1 || fail "the refused call did not end"
wait_for 10 call_over || fail "telnet did not see the end of the refused call"
screen_has "In order to access this system regularly" && fail "a refused caller got the questionnaire"
[ "$(user_records)" -lt 2 ] || fail "a refused registration wrote user record 1"
stop_telnetd

# 2. The sysop registers at the console.
register_sysop "$kSysopPassword"
[ "$(user_records)" -eq 2 ] || fail "the user file holds $(user_records) records, not 2"
[ "$(record_name "$users" $kUserRecord 1)" = "BOARD SYSOP" ] || fail "record 1 is not the sysop"
# Access level: after the name (31), alias (21) and password (11).
[ "$(record_byte "$users" $kUserRecord 1 63)" = 255 ] || fail "the sysop's record lacks level 255"

# 3. A new caller registers over telnet, then calls again with the password.
start_telnetd "$build"
dial ann
give_name "ann example"
screen_has "Node 1" || fail "the caller is not on node 1"
ask "Do you wish to <R>egister, <C>hange your name, or <D>isconnect ? " r Enter
questionnaire "$kCallerPassword"
to_menu
# While the caller is on, node 1 is theirs in NODES.KT3.
[ "$(record_byte "$board/NODES.KT3" $kNodeRecord 1 0)" = 1 ] || fail "node 1 not marked in use"
[ "$(record_name "$board/NODES.KT3" $kNodeRecord 1 3)" = "ANN EXAMPLE" ] ||
  fail "node 1 does not name the caller"
main_log_off
wait_for 15 calls_ended 1 || fail "the caller's call did not end"
wait_for 10 call_over || fail "telnet did not see the end of the call"

dial ann-again
give_name "ann example"
ask " Password (3 tries) > " "$kCallerPassword" Enter
wait_for 15 screen_has "Password accepted." || fail "the new caller's password was not accepted"
to_menu
main_log_off
wait_for 15 calls_ended 2 || fail "the second call did not end"
wait_for 10 call_over || fail "telnet did not see the end of the second call"
stop_telnetd

[ "$(record_byte "$board/NODES.KT3" $kNodeRecord 1 0)" = 0 ] ||
  fail "node 1 still marked in use in NODES.KT3"
[ "$(user_records)" -eq 3 ] || fail "the user file holds $(user_records) records, not 3"
[ "$(record_name "$users" $kUserRecord 2)" = "ANN EXAMPLE" ] || fail "record 2 is not the caller"
[ "$(record_name "$users" $kUserRecord 1)" = "BOARD SYSOP" ] || fail "record 1 changed"
[ "$(record_byte "$users" $kUserRecord 2 63)" != 255 ] || fail "the caller got the sysop's level"
# The password field (after the name and alias) holds the stored hash.
for n in 1 2; do
  [ "$(record_byte "$users" $kUserRecord $n 52)" != 0 ] || fail "record $n has no password"
done
for pw in "$kSysopPassword" "$kCallerPassword"; do
  if grep -qaiF -- "$pw" "$users"; then fail "a clear-text password is in the user file"; fi
done
echo "PASS: remote sysop registration refused; sysop registered at the console;"
echo "      a new caller registered over telnet on node 1 and logged on again"
cat "$work/log"
