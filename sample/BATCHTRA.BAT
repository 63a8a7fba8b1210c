#!/bin/sh
# Kite-3 sample batch-transfer file: several files to the caller at once.
#   BATCHTRA.BAT <protocol letter> S <port> <speed> <count> <file>...
# A file argument ending in "/*.*" stands for every file of that folder (the
# node's playpen). See FILETRAN.BAT for kite-relay.
letter=$1 way=$2
relay=${KITE_RELAY:-kite-relay}
if ! command -v "$relay" >/dev/null 2>&1; then
  echo "BATCHTRA.BAT: $relay is not installed" >&2; exit 1
fi
command -v sz >/dev/null 2>&1 || { echo "BATCHTRA.BAT: sz is not installed (lrzsz)" >&2; exit 1; }
case $letter in
  Z) mode= ;;
  Y) mode=--ymodem ;;
  *) echo "BATCHTRA.BAT: $letter is no batch protocol" >&2; exit 1 ;;
esac
[ "$way" = S ] || { echo "BATCHTRA.BAT: only sending is offered" >&2; exit 1; }
shift 5
set -f
files=
for f in "$@"; do
  case $f in
    */\*.\*) set +f
             for g in "${f%/\*.\*}"/*; do [ -f "$g" ] && files="$files
$g"; done
             set -f ;;
    *) files="$files
$f" ;;
  esac
done
[ -n "$files" ] || { echo "BATCHTRA.BAT: no files to send" >&2; exit 1; }
# One name a line, so that blanks in folder names stay inside their name.
IFS='
'
exec "$relay" sz $mode -b -q -- $files
