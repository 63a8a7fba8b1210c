#!/usr/bin/env bash
# Runs the worked example "Two boards through binkd" of util/README.md: the sh
# blocks of that section, as written, on a scratch folder and two free loopback
# ports; then checks that the message posted on board A is stored on board B
# and that each board's netmail reached the other.
# A README whose example no longer works fails here.
#   fidonet_example_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
src=$1
build=$2
# shellcheck source=../frontend/e2e_lib.sh
source "$(dirname "$0")/../frontend/e2e_lib.sh"
need_tools binkd arc tmux python3
work=$(mktemp -d)
cleanup() {
  [ -f "$work/ex/b/binkd.pid" ] && kill "$(cat "$work/ex/b/binkd.pid")" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $1"
  [ -f "$work/out" ] && { echo "== output of the example"; cat "$work/out"; }
  for f in "$work"/ex/a/binkd.log "$work"/ex/b/binkd.log; do
    [ -f "$f" ] && { echo "== $f"; cat "$f"; }
  done
  exit 1
}

# The example's lines: every ```sh block of its section.
awk '/^## Two boards through binkd/ { inside = 1; next }
     /^## / { inside = 0 }
     inside && /^```sh$/ { code = 1; next }
     inside && /^```$/ { code = 0; next }
     inside && code' "$src/util/README.md" >"$work/example.sh"
grep -q "vxutil\" IMPORT" "$work/example.sh" || fail "no example found in util/README.md"

read -r port_a port_b < <(python3 - <<'PY'
import socket
socks = [socket.socket() for _ in range(2)]
for s in socks:
    s.bind(("127.0.0.1", 0))
print(*(s.getsockname()[1] for s in socks))
PY
)
cd "$src"
kite=$build ex=$work/ex port_a=$port_a port_b=$port_b \
  timeout $((120 * ${KITE_E2E_SLOWDOWN:-1})) bash -euo pipefail "$work/example.sh" >"$work/out" 2>&1 ||
  fail "the example stopped (exit code $?)"
[ -n "${KITE_EXAMPLE_OUTPUT:-}" ] && cat "$work/out"

grep -q "Subject: Hello from board A" "$work/out" || fail "board B does not show the message"
grep -q "This message travels to the uplink." "$work/out" || fail "the text did not arrive"
grep -q "Origin: Kite Sample Board, somewhere on the net (2:9999/99)" "$work/out" ||
  fail "the origin line of board A did not arrive"
grep -aq "SEEN-BY: 9999/1 99" "$work/out" || fail "no SEEN-BY of both boards"
# Sent and gone from A's outbound; tossed and gone from B's inbound.
[ -z "$(find "$work/ex/a/OUTBOUND" -iname '*.flo' -size +0)" ] || fail "A's flow file still names a bundle"
[ -z "$(find "$work/ex/b/INBOUND" -maxdepth 1 -type f ! -name .keep)" ] || fail "B's inbound was not emptied"
# Netmail both ways: each board's netmail folder holds the other's message.
netmail() { find "$work/ex/$1/MSG/NETMAIL" -iname '*.msg' -exec grep -alF "$2" {} + | grep -q .; }
netmail b "Straight to the uplink." ||
  fail "the netmail from A did not reach B"
netmail a "And back to board A." ||
  fail "the netmail from B did not reach A"
grep -q "Subject: Netmail from B" "$work/out" || fail "A's board does not show the netmail from B"
count=$(cd "$work/ex/b" && "$build/util/vxutil" COUNT GENERAL)
grep -q "^1 undeleted messages present." <<<"$count" || fail "GENERAL on B: $count"
echo "PASS"
