#!/usr/bin/env bash
# Started in a folder that is not a board (no control file, no AREAS.BBS),
# each program stops with a non-zero exit code, its reason stays on the
# normal screen after the alternate screen is left, and the folder stays
# empty: no board key, no log.
#   not_a_board_test.sh KITE3 VXREADER VXUTIL
set -euo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $1"; exit 1; }
mkdir "$work/folder"
cd "$work/folder"
check() {  # NAME EXPECTED-TEXT COMMAND...
  local name=$1 want=$2; shift 2
  set +e
  # A terminal of its own, as a sysop starting it by hand has.
  TERM=xterm script -qec "$*" /dev/null </dev/null >"$work/out.txt" 2>&1
  local rc=$?
  set -e
  [ "$rc" != 0 ] || fail "$name: exit code 0"
  # What is left visible: everything after the last leave of the alternate screen.
  local shown
  shown=$(python3 -c 'import sys; t=open(sys.argv[1],"rb").read(); print(t.split(b"\x1b[?1049l")[-1].decode("latin-1"))' "$work/out.txt")
  grep -qF "$want" <<<"$shown" || fail "$name: '$want' not on the normal screen: $(cat -v "$work/out.txt")"
  [ "$(ls -A | tr '\n' ' ')" = "${keep:-}" ] || fail "$name: left $(ls -A)"
}
check kite3 "Kite-3 control file (kite-1.ctl) is missing." "$1" 1 /L
check kite3-batch "Kite-3 control file (kite-2.ctl) is missing." "$1" 2 /SCAN
check vxreader "AREAS.BBS not present!" "$2"
check vxreader-renumber "AREAS.BBS not present!" "$2" /R
check vxutil "AREAS.BBS" "$3" LISTAREAS
# The reader's own settings may name an area list elsewhere: still an error.
printf -- 'Reader settings\n-AREASBBS ELSEWHERE.BBS\n' > VXREADER.CTL
keep="VXREADER.CTL " check vxreader-elsewhere "ELSEWHERE.BBS not present!" "$2"
echo "PASS"
