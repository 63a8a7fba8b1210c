#!/usr/bin/env bash
# kite3 queues a file request and a poll for a real binkd: binkd A (our board's
# mailer) calls binkd B, which serves the request through its SRIF hook, and
# the requested file arrives in A's inbound. An attach of a path outside the
# configured folders changes nothing.
#   binkd_e2e.sh KITE3 SOURCE_DIR
set -euo pipefail
kite3=$1
src=$2
# shellcheck source=../../frontend/e2e_lib.sh
source "$(dirname "$0")/../../frontend/e2e_lib.sh"
need_tools binkd timeout
work=$(mktemp -d)
cleanup() {
  [ -f "$work/b/binkd.pid" ] && kill "$(cat "$work/b/binkd.pid")" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $1"
  for f in "$work"/a/binkd.log "$work"/b/binkd.log; do [ -f "$f" ] && { echo "== $f"; cat "$f"; }; done
  exit 1
}

cp -r "$src/sample" "$work/board"
mkdir -p "$work/a/out" "$work/a/in" "$work/a/tmp" "$work/b/out" "$work/b/in" "$work/b/tmp" "$work/b/pub"
echo "The file list of board B" >"$work/b/pub/FILES"
# Our board's mailer folders, in its control file (before its closing QUIT).
sed -i '/^QUIT/d' "$work/board/Kite-1.CTL"
printf 'ZONE 2\r\nNET 100\r\nNODE 9\r\nOUTBOUND %s\r\nATTACHPATH %s\r\nQUIT\r\n' \
  "$work/a/out" "$work/board/FILES" >>"$work/board/Kite-1.CTL"

# The request processor of board B: every requested name found in pub/ goes
# into the response list.
cat >"$work/b/freq.sh" <<FREQ
#!/bin/sh
req=\$(sed -n 's/^RequestList[[:space:]]*//p' "\$1" | tr -d '\r')
resp=\$(sed -n 's/^ResponseList[[:space:]]*//p' "\$1" | tr -d '\r')
: >"\$resp"
tr -d '\r' <"\$req" | while read -r name _; do
  [ -f "$work/b/pub/\$name" ] && echo "+$work/b/pub/\$name" >>"\$resp"
done
exit 0
FREQ
chmod +x "$work/b/freq.sh"

cfg() {  # who own port peer peer_port
  local d=$work/$1
  {
    echo "domain fidonet $d/out 2"
    echo "address 2:$2@fidonet"
    echo "sysname \"$1\""; echo "sysop \"$1\""; echo "location \"loopback\""
    echo "nodeinfo 115200,TCP,BINKP"
    echo "iport $3"
    echo "inbound $d/in"; echo "inbound-nonsecure $d/in"; echo "temp-inbound $d/tmp"
    echo "log $d/binkd.log"; echo "loglevel 4"; echo "conlog 0"
    echo "pid-file $d/binkd.pid"
    echo "try 1"
    echo "node 2:$4@fidonet 127.0.0.1:$5 -"
    if [ "$1" = b ]; then echo "exec \"/bin/sh $d/freq.sh *S\" *.req"; fi
  } >"$d/binkd.cfg"
}

cd "$work/board"
"$kite3" 1 /GET FILES FROM 2:100/5 >get.out || fail "/GET exit code: $(cat get.out)"
grep -q "Requesting FILES from 100/5." get.out || fail "/GET line: $(cat get.out)"
[ -f "$work/a/out/00640005.FLO" ] || fail "no flow file"
grep -q '^FILES' "$work/a/out/00640005.REQ" || fail "no request line"

set +e
"$kite3" 1 /SEND /etc/passwd TO 100/5 >send.out 2>&1
rc=$?
set -e
[ "$rc" = 1 ] || fail "/SEND of a refused path: exit code $rc"
[ ! -s "$work/a/out/00640005.FLO" ] || fail "refused attach changed the flow file"

got=
for round in 1 2 3; do
  port=$((20000 + RANDOM % 20000))
  cfg a 100/9 "$port" 100/5 $((port + 1))
  cfg b 100/5 $((port + 1)) 100/9 "$port"
  rm -f "$work/b/binkd.pid"
  binkd -D -s "$work/b/binkd.cfg" >/dev/null 2>&1 || true
  for _ in $(seq 50); do [ -f "$work/b/binkd.pid" ] && break; sleep 0.1; done
  timeout 30 binkd -p -P 2:100/5 "$work/a/binkd.cfg" >/dev/null 2>&1 || true
  kill "$(cat "$work/b/binkd.pid" 2>/dev/null)" 2>/dev/null || true
  if [ -f "$work/a/in/FILES" ]; then got=1; break; fi
  sleep 0.5
done
[ -n "$got" ] || fail "the requested file did not arrive"
cmp -s "$work/a/in/FILES" "$work/b/pub/FILES" || fail "the requested file differs"
[ ! -f "$work/a/out/00640005.REQ" ] || fail "binkd kept the request file"

# A poll: an empty flow file of the flavour, on which binkd calls the node
# and which it removes once the session is done.
"$kite3" 1 /POLL 100/5 C >poll.out || fail "/POLL exit code"
[ -f "$work/a/out/00640005.CLO" ] || fail "no crash flow file"
[ ! -s "$work/a/out/00640005.CLO" ] || fail "poll flow file not empty"
: >"$work/b/binkd.log"
rm -f "$work/b/binkd.pid"
binkd -D -s "$work/b/binkd.cfg" >/dev/null 2>&1 || true
for _ in $(seq 50); do [ -f "$work/b/binkd.pid" ] && break; sleep 0.1; done
timeout 30 binkd -p "$work/a/binkd.cfg" >/dev/null 2>&1 || true
[ ! -f "$work/a/out/00640005.CLO" ] || fail "binkd did not act on the poll"
grep -q "2:100/9" "$work/b/binkd.log" || fail "the poll did not reach binkd B"
echo "PASS"
