#!/usr/bin/env bash
# The board as an installed service: `cmake --install` lays out the four
# programs, the sample board, the set-up script and the systemd units;
# systemd-analyze verify accepts the units; kite-telnetd --version answers;
# and, as root, the set-up script makes the user kite and a board owned by it,
# and the installed kite-telnetd serves a call as kite, the board's files 0660.
# Exit code 77 means skipped.
#   service_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
work=$(mktemp -d)
tpid=
cleanup() {
  if [ -n "$tpid" ]; then kill -TERM "$tpid" 2>/dev/null || true; wait "$tpid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $1"; [ -f "$work/telnetd.log" ] && cat "$work/telnetd.log"; exit 1; }
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log" || fail "cmake --install"
for f in bin/kite3 bin/vxreader bin/vxutil bin/kite-telnetd share/kite/sample/Kite-1.CTL \
         share/kite/sample/WELCOME1.ANS share/kite/setup-board.sh \
         lib/systemd/system/kite-telnetd.service lib/systemd/system/kite-sshd.service; do
  [ -e "$prefix/$f" ] || fail "not installed: $f"
done
[ "$("$prefix/bin/kite-telnetd" --version)" = "kite-telnetd 2.4" ] || fail "--version"

# The units as installed name the installed programs; checked against this prefix.
if command -v systemd-analyze >/dev/null; then
  for unit in kite-telnetd kite-sshd; do
    sed "s|^ExecStart=[^ ]*/kite-telnetd|ExecStart=$prefix/bin/kite-telnetd|" \
      "$prefix/lib/systemd/system/$unit.service" >"$work/$unit.service"
    grep -q "^User=kite$" "$work/$unit.service" || fail "$unit does not run as kite"
    systemd-analyze verify "$work/$unit.service" >"$work/verify.log" 2>&1 ||
      fail "systemd-analyze verify $unit: $(cat "$work/verify.log")"
  done
fi

if [ "$(id -u)" != 0 ] || ! command -v useradd >/dev/null || ! command -v runuser >/dev/null; then
  echo "PASS (install and units; running as kite needs root)"
  exit 0
fi
chmod 755 "$work"
board=$work/board
bash "$prefix/share/kite/setup-board.sh" --board "$board" --no-enable >/dev/null
getent passwd kite >/dev/null || fail "no user kite"
[ "$(stat -c %U:%a "$board")" = kite:770 ] || fail "board folder: $(stat -c %U:%a "$board")"
[ "$(stat -c %U:%a "$board/Kite-1.CTL")" = kite:660 ] || fail "control file mode"
runuser -u kite -- bash -c "umask 007; exec '$prefix/bin/kite-telnetd' --board '$board' \
  --listen 127.0.0.1:0 --nodes 1-2" 2>"$work/telnetd.log" &
tpid=$!
for _ in $(seq 100); do grep -q "listening on" "$work/telnetd.log" && break; sleep 0.1; done
port=$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$work/telnetd.log" | head -1)
[ -n "$port" ] || fail "the installed kite-telnetd did not start"
exec 3<>"/dev/tcp/127.0.0.1/$port"
seen=
for _ in $(seq 100); do
  chunk=$(timeout 0.2 cat <&3 | tr -d '\000' || true)
  seen+=$chunk
  case "$seen" in *"FULL name"*) break ;; esac
done
case "$seen" in *"FULL name"*) ;; *) fail "no name prompt: $seen" ;; esac
# runuser -> kite-telnetd -> kite3: both of ours run as kite.
children() { cat /proc/"$1"/task/*/children 2>/dev/null | tr ' ' '\n' | grep . | head -1; }
front=$(children "$tpid")
node=$(children "$front")
[ -n "$front" ] && [ -n "$node" ] || fail "no kite-telnetd and kite3 processes found"
for p in "$front" "$node"; do
  [ "$(stat -c %U /proc/"$p")" = kite ] || fail "$(cat /proc/"$p"/comm) runs as $(stat -c %U /proc/"$p")"
done
[ "$(cat /proc/"$node"/comm)" = kite3 ] || fail "the call is not served by kite3"
exec 3<&-
for _ in $(seq 100); do grep -q "call ended" "$work/telnetd.log" && break; sleep 0.1; done
grep -q "127.0.0.1:[0-9]* node 1: connected" "$work/telnetd.log" || fail "no connect line"
grep -q "node 1: call ended" "$work/telnetd.log" || fail "no end of call"
[ "$(stat -c %U:%a "$board/CALLERS1.KT3")" = kite:660 ] ||
  fail "a file the board made: $(stat -c %U:%a "$board/CALLERS1.KT3")"
echo "PASS: installed, units verified, a call served as user kite"
