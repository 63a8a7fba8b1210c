#!/bin/sh
# Kite-3 sample transfer batch file: one file, to or from the caller.
#   FILETRAN.BAT <protocol letter> <folder> <file> <speed> <port> <S|R>
# S sends <folder>/<file> to the caller; R receives one file into <folder>
# (a fresh folder of the node's own; the board moves the file on when the
# transfer ended well). The exit status tells the board whether it did.
#
# The caller's connection is standard input and output. kite-relay (built
# beside kite3; put that folder on PATH or name it in KITE_RELAY) keeps the
# bytes intact on telnet connections and simply runs the program elsewhere.
# Protocols: Debian's lrzsz (sz and rz).
letter=$1 dir=$2 file=$3 way=$6
relay=${KITE_RELAY:-kite-relay}
if ! command -v "$relay" >/dev/null 2>&1; then
  echo "FILETRAN.BAT: $relay is not installed" >&2; exit 1
fi
for tool in sz rz; do
  command -v $tool >/dev/null 2>&1 || { echo "FILETRAN.BAT: $tool is not installed (lrzsz)" >&2; exit 1; }
done
case $letter in
  Z) mode= ;;
  Y) mode=--ymodem ;;
  X) mode=--xmodem ;;
  *) echo "FILETRAN.BAT: no protocol $letter" >&2; exit 1 ;;
esac
cd "$dir" || exit 1
case $way in
  S) exec "$relay" sz $mode -b -q -- "$file" ;;
  # Restricted: no paths, nothing outside this folder; protect: never
  # overwrite. XMODEM sends no name, so it gets the one the caller gave.
  R) if [ "$letter" = X ]; then
       exec "$relay" rz $mode -b -q --restricted --protect -- "$file"
     fi
     exec "$relay" rz $mode -b -q --restricted --protect ;;
  *) echo "FILETRAN.BAT: direction $way is neither S nor R" >&2; exit 1 ;;
esac
