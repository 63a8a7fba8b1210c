#!/usr/bin/env bash
# Batch jobs whose output goes to a reader that has gone (a pipe closed at the
# other end): the job is done and ends with its own exit code, not killed by
# the first line it prints.
#   broken_pipe_test.sh KITE3 VXUTIL SOURCE_DIR
set -euo pipefail
kite3=$1
vxutil=$2
src=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$src/sample" "$work/board"
cd "$work/board"
fail() { echo "FAIL: $1"; exit 1; }

# `true` ends at once; the pause lets its end of the pipe close first.
into_closed_pipe() { { sleep 0.3; "$@"; echo $? >"$work/rc"; } | true; }

into_closed_pipe "$kite3" 1 /LIST ECHO.LST
[ "$(cat "$work/rc")" = 0 ] || fail "kite3 /LIST exit code $(cat "$work/rc")"
[ -s ECHO.LST ] || fail "kite3 /LIST made no list"

into_closed_pipe "$vxutil" COUNT GENERAL
[ "$(cat "$work/rc")" = 0 ] || fail "vxutil COUNT exit code $(cat "$work/rc")"
echo "PASS"
