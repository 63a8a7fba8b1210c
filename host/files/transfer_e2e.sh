#!/usr/bin/env bash
# File transfers end to end on a copy of the sample board, with real programs
# only: the sysop registers at the console (kite3 1 /L under tmux), then calls
# through kite-telnetd with a scripted telnet caller (transfer_e2e.py) whose
# ZMODEM programs are Debian's rz and sz. The caller lists area 2, views
# SAMPLE.ZIP and tests SAMPLE.ARC through the sample KITEARC.BAT, downloads
# ALLBYTES.BIN (every byte value, so IAC doubling is proven) and KITEDOC.TXT in
# one batch, is refused three hostile upload names, uploads a file and places
# it in area 2 from the sysop menu. Afterwards the downloads are byte-identical,
# the upload is in FILES/UPLOADS and in the catalog with the uploader's name,
# and the user's and the day's counters moved by the right amounts.
# Exit code 77 means skipped (a piece is not there).
#   transfer_e2e.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
# shellcheck source=../../frontend/e2e_lib.sh
source "$(dirname "$0")/../../frontend/e2e_lib.sh"
e2e_programs "$1" "$2"
need_files "$build/host/kite-relay"
need_tools tmux python3 sz rz od cmp pgrep
readonly kSysopPassword=SysPass99
readonly kUserRecord=793
readonly kDayRecord=2889
readonly kCatalogRecord=103

board_copy kite-xfer-e2e "$src"
fail() { board_fail "$1"; }

# 1. The sysop registers at the console.
register_sysop "$kSysopPassword"

# 2. The call, with the transfer batch files finding kite-relay on PATH.
mkdir "$work/received" "$work/outbox"
head -c 70000 /dev/urandom >"$work/outbox/NEWUP.ZIP"
printf '\377\377\377 IAC bytes too' >>"$work/outbox/NEWUP.ZIP"
start_telnetd "$build"
python3 "$(dirname "$0")/transfer_e2e.py" "$port" "Board Sysop" "$kSysopPassword" \
  "$work/received" "$work/outbox/NEWUP.ZIP" || fail "the scripted caller failed"
wait_for 15 calls_ended 1 || fail "the call did not end"
stop_telnetd

# 3. What is on disk now.
cmp "$work/received/ALLBYTES.BIN" "$board/FILES/GENERAL/ALLBYTES.BIN" ||
  fail "ALLBYTES.BIN arrived changed"
cmp "$work/received/KITEDOC.TXT" "$board/FILES/GENERAL/KITEDOC.TXT" ||
  fail "KITEDOC.TXT arrived changed"
cmp "$work/outbox/NEWUP.ZIP" "$board/FILES/UPLOADS/NEWUP.ZIP" || fail "the upload arrived changed"
for refused in "USERS.KT3" "-rf" "A B.ZIP"; do
  [ ! -e "$board/FILES/UPLOADS/$refused" ] || fail "a refused upload name made $refused"
  [ ! -e "$board/KITEUP1.TMP/$refused" ] || fail "a refused upload name made $refused"
done
# pascal FILE OFFSET: the length-prefixed text there; word FILE OFFSET: a 16-bit number.
pascal() {
  local len
  len=$(od -An -tu1 -j "$2" -N1 "$1" | tr -d ' ')
  dd if="$1" bs=1 skip=$(($2 + 1)) count="${len:-0}" status=none
}
word() { od -An -tu2 -j "$2" -N2 "$1" | tr -d ' '; }
byte() { od -An -tu1 -j "$2" -N1 "$1" | tr -d ' '; }
cat_file=$board/Filecat.kt3
records=$(( $(stat -c %s "$cat_file") / kCatalogRecord ))
[ "$records" -eq 7 ] || fail "the catalog holds $records records, not 7"
last=$(( (records - 1) * kCatalogRecord ))
[ "$(pascal "$cat_file" $last)" = NEWUP ] || fail "the last catalog record is not NEWUP"
[ "$(pascal "$cat_file" $((last + 13)))" = "BOARD SYSOP" ] || fail "the upload's uploader is wrong"
[ "$(byte "$cat_file" $((last + 50)))" = 2 ] || fail "the upload was not placed in area 2"
# ALLBYTES.BIN (record 3) and KITEDOC.TXT (record 2) were each downloaded once.
[ "$(byte "$cat_file" $((3 * kCatalogRecord + 102)))" = 1 ] || fail "ALLBYTES.BIN count"
[ "$(byte "$cat_file" $((2 * kCatalogRecord + 102)))" = 1 ] || fail "KITEDOC.TXT count"
users=$board/Users.kt3
[ "$(word "$users" $((kUserRecord + 169)))" = 2 ] || fail "the sysop's downloads are not 2"
# A new account starts with one upload of 1 kB (the ratio's seed).
[ "$(word "$users" $((kUserRecord + 171)))" = 1 ] || fail "the sysop's download kB are not 1"
[ "$(word "$users" $((kUserRecord + 175)))" = 2 ] || fail "the sysop's uploads are not 1 + 1"
[ "$(word "$users" $((kUserRecord + 177)))" = 71 ] || fail "the sysop's upload kB are not 1 + 70"
day=$board/ANALIZE1.KT3
today=$(( ($(stat -c %s "$day") / kDayRecord - 1) * kDayRecord ))
[ "$(word "$day" $((today + 31)))" = 2 ] || fail "today's downloads are not 2"
[ "$(word "$day" $((today + 33)))" = 1 ] || fail "today's uploads are not 1"
[ "$(word "$day" $((today + 2379 + 2)))" = 2 ] || fail "today's downloads of area 2 are not 2"
echo "transfers end to end: ok"
