#!/usr/bin/env bash
# The real kite3 on a copy of the sample board: the help text on standard
# output, the exit codes of a missing control file and of a line that cannot
# be opened, the user-file maintenance switch, and a call on standard
# input/output that ends at once and leaves node 1 free.
#   kite3_cli_test.sh KITE3 SOURCE_DIR
set -euo pipefail
kite3=$1
src=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$src/sample" "$work/board"
cd "$work/board"
fail() { echo "FAIL: $1"; exit 1; }

"$kite3" 1 /HELP </dev/null >help.out || fail "/HELP exit code $?"
head -c 31 help.out | od -c | grep -q 'o   p   t   i   o   n   s   :  \\r  \\n' ||
  fail "/HELP first line: $(head -1 help.out | od -c | head -2)"
grep -q -- '^--- Any key --- ' help.out || fail "/HELP pause line"
[ "$(grep -c "^Kite-3 <node>" help.out)" = 14 ] || fail "/HELP line count"

set +e
"$kite3" 77 /l </dev/null >missing.out 2>&1
rc=$?
set -e
[ "$rc" = 1 ] || fail "missing control file: exit code $rc"
grep -q 'Warning: Kite-3 control file (kite-77.ctl) is missing.' missing.out ||
  fail "missing control file message"

set +e
"$kite3" 1 /L </dev/null >noconsole.out 2>&1
rc=$?
set -e
[ "$rc" = 1 ] || fail "console session without a console: exit code $rc"

set +e
KITE_LINE=tty:/nonexistent/tty "$kite3" 1 2400 1 </dev/null >line.out 2>&1
rc=$?
set -e
[ "$rc" = 1 ] || fail "line that cannot be opened: exit code $rc"
grep -q 'Somebody stole the Fossil driver! Terminating.' line.out || fail "driver message"

"$kite3" 1 /u </dev/null >u.out || fail "/U exit code"
grep -q 'Deleting users by DATE.' u.out || fail "/U delete line"
grep -q 'Packing User File.' u.out || fail "/U pack line"

KITE_LINE=stdio "$kite3" 1 2400 1 </dev/null >/dev/null 2>call.err || fail "stdio call exit code"
in_use=$(od -An -tu1 -j 417 -N1 NODES.KT3 | tr -d ' ')
[ "$in_use" = 0 ] || fail "node 1 left in use"
grep -q 'call ended' CALLERS1.KT3 || fail "caller log: $(cat CALLERS1.KT3)"
echo "PASS"
