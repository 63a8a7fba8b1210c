#!/usr/bin/env bash
# The three programs meet a bad board setting the same way: a malformed
# DRIVES.CFG gives one line on standard error naming the file and the line,
# nothing on standard output, exit code 1, and no file written in the board.
#   start_failure_test.sh KITE3 VXREADER VXUTIL
set -euo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $1"; exit 1; }
cd "$work"
printf 'K: /srv/msg\nnot a drive line\n' > DRIVES.CFG
for run in "$1 1 /L" "$2" "$3 SCAN"; do
  set +e
  $run </dev/null >out.txt 2>err.txt
  rc=$?
  set -e
  name=$(basename "${run%% *}")
  [ "$rc" = 1 ] || fail "$name: exit code $rc"
  [ ! -s out.txt ] || fail "$name: wrote to standard output: $(cat out.txt)"
  [ "$(wc -l < err.txt)" = 1 ] || fail "$name: not one error line: $(cat err.txt)"
  grep -q '^DRIVES.CFG: .*line 2' err.txt || fail "$name: $(cat err.txt)"
  [ "$(ls | sort | tr '\n' ' ')" = "DRIVES.CFG err.txt out.txt " ] || fail "$name: left $(ls)"
done
echo "PASS"
