#!/bin/sh
# The sample door: reads the caller's name from DOOR32.SYS and greets the
# caller over the connection the board hands it as standard input and output.
# A door on a board of several nodes finds its own copy in $KITE_NODE_DIR.
drop="${KITE_NODE_DIR:-.}/DOOR32.SYS"
[ -r "$drop" ] || drop=DOOR32.SYS
if [ ! -r "$drop" ]; then
  printf '\r\nThe sample door cannot find DOOR32.SYS.\r\n'
  exit 1
fi
name=$(sed -n '6p' "$drop" | tr -d '\r')
minutes=$(sed -n '9p' "$drop" | tr -d '\r')
node=$(sed -n '11p' "$drop" | tr -d '\r')
printf '\r\nHello, %s! This is the sample door on node %s.\r\n' "$name" "$node"
printf 'You have %s minutes left today.\r\n' "$minutes"
printf 'Press any key to go back to the board: '
# One byte is the key (a telnet client may send its CR with a NUL or LF after it).
dd bs=1 count=1 >/dev/null 2>&1
printf '\r\n'
exit 0
