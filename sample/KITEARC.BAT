#!/bin/sh
# Kite-3 sample archiver batch file. The board runs it with a verb and paths
# as separate arguments and shows what it writes to the listing file.
#   V? <archive> *.* <listing>      list the members   (A arc, P pak, Z zip, L lzh)
#   T? <archive> *.* <listing>      test the archive
#   R? <archive> <member> <listing> one member's text, to the listing only
#   AA <new.arc> <file>             put a file into a new ARC archive
#   A <archive> <mail file>         a caller's packed mail, archived for download (a ZIP)
#   Z? <new.zip> <file>             make a ZIP of an archive (A P O L Z) or of any file (F)
# Exit status 0 only when the tool did its job; the board checks the new
# file itself before it erases anything. Every tool runs with a time limit
# and a limit on the size of what it writes.
# Tools: Debian's unzip, zip, arc, nomarch, lhasa (lha) and unar (lsar).
verb=$1
limit() { timeout 120 "$@"; }
ulimit -f 1048576 2>/dev/null   # about 512 MB and more, per file written
need() {
  for t in "$@"; do
    command -v "$t" >/dev/null 2>&1 && return 0
  done
  echo "The archive tool for this file ($*) is not installed."; return 1
}
# Text for the board's screen: CR LF lines, at most 200 kB of it.
crlf() { head -c 200000 | sed 's/$/\r/'; }

show() {  # show <listing> <command...>
  out=$1; shift
  : >"$out" || exit 1
  ( "$@" 2>&1; echo "status $?" >&3 ) 3>"$out.st" | crlf >"$out"
  st=$(sed -n 's/^status //p' "$out.st"); rm -f "$out.st"
  exit "${st:-1}"
}

case $verb in
  VZ) need unzip || exit 1; show "$4" limit unzip -l "$2" ;;
  TZ) need unzip || exit 1; show "$4" limit unzip -t "$2" ;;
  RZ) need unzip || exit 1; show "$4" limit unzip -p -C "$2" "$3" ;;
  VA) if command -v arc >/dev/null 2>&1; then show "$4" limit arc l "$2"; fi
      need nomarch || exit 1; show "$4" limit nomarch -l "$2" ;;
  TA) if command -v arc >/dev/null 2>&1; then show "$4" limit arc t "$2"; fi
      need nomarch || exit 1; show "$4" limit nomarch -t "$2" ;;
  RA) if command -v arc >/dev/null 2>&1; then show "$4" limit arc p "$2" "$3"; fi
      need nomarch || exit 1; show "$4" limit nomarch -p "$2" "$3" ;;
  VL) need lha || exit 1; show "$4" limit lha l "$2" ;;
  TL) need lha || exit 1; show "$4" limit lha t "$2" ;;
  RL) need lha || exit 1; show "$4" limit lha p "$2" "$3" ;;
  VP) need lsar || exit 1; show "$4" limit lsar -l "$2" ;;
  TP) need lsar || exit 1; show "$4" limit lsar -t "$2" ;;
  RP) need unar || exit 1; show "$4" limit unar -q -o - "$2" "$3" ;;
  AA) need arc || exit 1
      dir=$(dirname -- "$3"); new=$(basename -- "$2"); file=$(basename -- "$3")
      [ -e "$2" ] && { echo "$2 exists"; exit 1; }
      cd "$dir" && limit arc a "$new" "$file" >/dev/null ;;
  A)  need zip || exit 1
      [ -e "$2" ] && { echo "$2 exists"; exit 1; }
      # Built aside and moved in whole, as below.
      tmp="$2.kitearc$$.zip"
      if limit zip -q -j -X "$tmp" "$3" >/dev/null; then mv -f -- "$tmp" "$2"
      else rm -f -- "$tmp"; exit 1; fi ;;
  ZA|ZP|ZO|ZL|ZZ|ZF)
      need zip || exit 1
      out=$2 in=$3
      work=$(mktemp -d) || exit 1
      trap 'rm -rf "$work"' EXIT
      mkdir "$work/files"
      if [ "$verb" = ZF ]; then
        cp -- "$in" "$work/files/" || exit 1
      else
        need unar || exit 1
        # unar keeps every member inside the folder it is given.
        limit unar -q -D -o "$work/files" "$in" >/dev/null || exit 1
      fi
      (cd "$work/files" && limit zip -q -r -X "$work/new.zip" .) || exit 1
      # Built aside and moved in whole, so the target is never half a file.
      tmp="$out.kitearc$$"
      cp -- "$work/new.zip" "$tmp" && mv -f -- "$tmp" "$out" || { rm -f -- "$tmp"; exit 1; } ;;
  *) echo "KITEARC.BAT: unknown verb $verb" >&2; exit 1 ;;
esac
