#!/usr/bin/env bash
# Lays out two boards from sample/ that exchange FidoNet mail through binkd on
# 127.0.0.1, for the worked example of util/README.md:
#   DIR/a  the sample board, 2:9999/99; its binkd listens on PORT_A
#   DIR/b  its uplink, 2:9999/1 (the address sample/AREAS.BBS names as -UPLINK
#          and as the link of GENERAL); its binkd listens on PORT_B
# Each board gets a binkd.cfg in its folder, with the board's OUTBOUND as binkd's
# outbound for zone 2 and its INBOUND as binkd's inbound: what vxutil EXPORT
# leaves for a link, binkd sends; what binkd receives, vxutil IMPORT tosses.
#   make-boards.sh DIR PORT_A PORT_B
set -euo pipefail
if [ $# -ne 3 ]; then
  echo "usage: $0 DIR PORT_A PORT_B" >&2
  exit 2
fi
sample=$(cd "$(dirname "$0")/../../sample" && pwd)
mkdir -p "$1"
dir=$(cd "$1" && pwd)
port_a=$2
port_b=$3
for board in a b; do
  if [ -e "$dir/$board" ]; then
    echo "$dir/$board is there already; give a new folder" >&2
    exit 1
  fi
done
cp -r "$sample" "$dir/a"
cp -r "$sample" "$dir/b"

# Board B is the hub 2:9999/1: node 1 of its control files, and an area list
# whose link for GENERAL is board A.
for ctl in "$dir"/b/Kite-*.CTL; do
  sed -i -e 's/^NODE 99/NODE 1/' \
    -e "s/^BBSNAME .*/BBSNAME 'Kite Uplink Board'/" \
    -e "s/^ORIGIN .*/ORIGIN 'Kite Uplink Board, the hub of the sample'/" "$ctl"
done
sed -e 's/^Kite Sample Board, somewhere on the net (2:9999\/99)/Kite Uplink Board, the hub of the sample (2:9999\/1)/' \
  -e 's/^-NODE 2:9999\/99/-NODE 2:9999\/1/' \
  -e "/^-UPLINK/d" \
  -e 's/^MSG\\GENERAL GENERAL 2:9999\/1/MSG\\GENERAL GENERAL 2:9999\/99/' \
  "$sample/AREAS.BBS" >"$dir/b/AREAS.BBS"

binkd_cfg() {  # board own-address own-port peer-address peer-port
  local d=$dir/$1
  mkdir -p "$d/INBOUND.TMP"
  cat >"$d/binkd.cfg" <<CFG
domain fidonet $d/OUTBOUND 2
address $2@fidonet
sysname "board $1"
sysop "Board Sysop"
location "loopback"
nodeinfo 115200,TCP,BINKP
iport $3
inbound $d/INBOUND
inbound-nonsecure $d/INBOUND
temp-inbound $d/INBOUND.TMP
log $d/binkd.log
loglevel 4
conlog 0
pid-file $d/binkd.pid
try 1
node $4@fidonet 127.0.0.1:$5 -
CFG
}
binkd_cfg a 2:9999/99 "$port_a" 2:9999/1 "$port_b"
binkd_cfg b 2:9999/1 "$port_b" 2:9999/99 "$port_a"
echo "Board A (2:9999/99): $dir/a, binkd on 127.0.0.1:$port_a"
echo "Board B (2:9999/1):  $dir/b, binkd on 127.0.0.1:$port_b"
