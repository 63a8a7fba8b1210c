#!/usr/bin/env bash
# The real kite3 on a copy of the sample board, a caller on standard
# input/output waiting at the name prompt: SIGTERM and SIGINT end the call as a
# lost carrier does (exit code 0, "call ended: carrier lost" in the caller
# log, node 1 free), and the caller log holds no NUL byte.
#   kite3_signal_test.sh KITE3 SOURCE_DIR
set -euo pipefail
kite3=$1
src=$2
work=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill -9 "$pid" 2>/dev/null; rm -rf "$work"' EXIT
cp -r "$src/sample" "$work/board"
cd "$work/board"
fail() { echo "FAIL: $1"; exit 1; }

for sig in TERM INT; do
  rm -f in.fifo out.txt
  mkfifo in.fifo
  KITE_LINE=stdio "$kite3" 1 2400 1 <in.fifo >out.txt 2>err.txt &
  pid=$!
  exec 3>in.fifo  # the caller stays connected: the line never reads its end
  for _ in $(seq 100); do
    grep -q 'FULL name' out.txt 2>/dev/null && break
    sleep 0.1
  done
  grep -q 'FULL name' out.txt || fail "$sig: no name prompt: $(cat out.txt err.txt)"
  kill -s "$sig" "$pid"
  set +e
  for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  wait "$pid"
  rc=$?
  set -e
  pid=
  exec 3>&-
  [ "$rc" = 0 ] || fail "$sig: exit code $rc"
  in_use=$(od -An -tu1 -j 417 -N1 NODES.KT3 | tr -d ' ')
  [ "$in_use" = 0 ] || fail "$sig: node 1 left in use"
done
[ "$(grep -c 'call ended: carrier lost' CALLERS1.KT3)" = 2 ] ||
  fail "caller log: $(cat CALLERS1.KT3)"
if tr -d '\000' <CALLERS1.KT3 | cmp -s - CALLERS1.KT3; then :; else
  fail "the caller log holds a NUL byte"
fi
echo "PASS"
