#!/usr/bin/env bash
# New mail taken away end to end on a copy of the sample board, with real
# programs only: the sysop registers at the console, echomail from the uplink
# (packets written by Debian's crashwrite) is tossed with vxutil IMPORT, and
# the sysop calls through kite-telnetd with a scripted telnet caller
# (mail_e2e.py). At logon the new-mail check lists the one message addressed
# to the caller, marked; the caller reads it through the marks, packs the
# area into the mail file and downloads it with rz, archived and plain. The
# downloads are the board's mail file, whose text has left out the control
# lines, SEEN-BY, PATH and tear lines the stored messages carry. Afterwards
# the sysop deletes a message, packs the area with vxutil and runs kite3 /M
# twice: the caller's lastread follows the renumbering once, and only once.
# Exit code 77 means skipped (a piece is not there).
#   mail_e2e.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
# shellcheck source=../../frontend/e2e_lib.sh
source "$(dirname "$0")/../../frontend/e2e_lib.sh"
e2e_programs "$1" "$2"
vxutil=$build/util/vxutil
need_files "$vxutil" "$build/host/kite-relay"
need_tools tmux python3 sz rz crashwrite zip unzip od cmp pgrep
readonly kSysopPassword=SysPass99
readonly kUserRecord=793
readonly kLastreads=189  # in a user record: area n's lastread at 189 + 2 (n - 1)

board_copy kite-mail-e2e "$src"
fail() { board_fail "$1"; }

# 1. The sysop registers; the uplink's echomail for GENERAL arrives and is tossed.
register_sysop "$kSysopPassword"
printf 'Hello Board Sysop,\nthe second line of the text.\n' >"$work/text.txt"
for m in "All|First news" "Board Sysop|Welcome aboard" "All|Third news"; do
  crashwrite DIR "$board/INBOUND" FROMNAME "Hub Sysop" FROMADDR 2:9999/1 TONAME "${m%%|*}" \
    TOADDR 2:9999/99 SUBJECT "${m#*|}" AREA GENERAL ORIGIN "The hub" TEXT "$work/text.txt" \
    >/dev/null || fail "crashwrite failed"
done
(cd "$board" && "$vxutil" IMPORT) >"$work/toss.txt" 2>&1 || fail "vxutil IMPORT: $(cat "$work/toss.txt")"
stored=$(cd "$board" && "$vxutil" SHOW GENERAL 2)
for line in $'\x01MSGID:' $'\x01SEEN-BY:' $'\x01PATH:' "--- CrashWrite" "Hello Board Sysop,"; do
  grep -qF -- "$line" <<<"$stored" || fail "the tossed message lacks \"$line\": $stored"
done

# 2. The call.
mkdir "$work/received"
start_telnetd "$build"
python3 "$(dirname "$0")/mail_e2e.py" "$port" "Board Sysop" "$kSysopPassword" \
  "$work/received" "$work/listing.txt" || fail "the scripted caller failed"
wait_for 15 calls_ended 1 || fail "the call did not end"
stop_telnetd

# 3. The listing named message 2 alone, marked; the downloads are the mail file.
listing=$(tr -d '\r' <"$work/listing.txt")
want=$(printf '%-70s%6s *' "$(printf '%-30s about Welcome aboard' '    2 from Hub Sysop')" '')
grep -qxF -- "$want" <<<"$listing" || fail "no marked line for message 2 in: $listing"
if grep -q "news" <<<"$listing"; then fail "messages to All were listed: $listing"; fi
mail=$board/PACK1.KT3
cmp "$work/received/PACK1.KT3" "$mail" || fail "the downloaded mail file differs from the board's"
unzip -p "$work/received/ARCPACK1.KT3" PACK1.KT3 | cmp - "$mail" ||
  fail "the archived download does not hold the mail file"
[ ! -e "$board/ARCPACK1.KT3" ] || fail "the archived mail file was left on the node"
text=$(tr -d '\r' <"$mail")
[ "$(head -1 <<<"$text")" = "BOARD SYSOP" ] || fail "the mail file is not the caller's: $text"
for kept in " Number: 1" " Number: 2" " Number: 3" "Subject: Welcome aboard" \
  "Hello Board Sysop," "the second line of the text." " * Origin: The hub (2:9999/1"; do
  grep -qF -- "$kept" <<<"$text" || fail "the mail file lacks \"$kept\": $text"
done
# (The file's own heading, its first ten lines, has a line of dashes.)
if tail -n +11 <<<"$text" | grep -qE $'\x01|SEEN-BY|PATH:|^ ?---'; then
  fail "the mail file kept a control, SEEN-BY, PATH or tear line: $text"
fi
[ "$(grep -c "^Hello Board Sysop,$" <<<"$text")" = 3 ] || fail "not every message's text: $text"

# 4. Message 1 goes, the area is packed (2 -> 1, 3 -> 2) and the lastreads follow, once.
lastreads() { od -An -tu2 -j $((kUserRecord + kLastreads)) -N 400 "$board/Users.kt3" | tr -s ' \n' ' '; }
[ "$(lastreads | awk '{print $1}')" = 3 ] || fail "the caller's lastread of GENERAL is not 3"
(cd "$board" && "$vxutil" DELETE GENERAL 1 && "$vxutil" PACK GENERAL) >"$work/pack.txt" 2>&1 ||
  fail "vxutil DELETE and PACK: $(cat "$work/pack.txt")"
(cd "$board" && "$kite3" 1 /M) >"$work/m1.txt" 2>&1 || fail "kite3 /M: $(cat "$work/m1.txt")"
after_first=$(lastreads)
[ "$(awk '{print $1}' <<<"$after_first")" = 2 ] || fail "/M did not move the lastread to 2"
(cd "$board" && "$kite3" 1 /M) >"$work/m2.txt" 2>&1 || fail "kite3 /M again: $(cat "$work/m2.txt")"
[ "$(lastreads)" = "$after_first" ] || fail "a second /M moved lastreads again"
echo "new mail taken away end to end: ok"
