#!/usr/bin/env bash
# Makes the committed crashmail fixtures of this folder with Debian's crashmail,
# crashwrite, arc and zip (the tests make fresh ones too where crashmail is
# installed; these let the same checks run where it is not):
#   general.pkt   a loose packet of 2:100/5 for 2:100/9: echomail GENERAL from
#                 "User 1".."User 4" with subjects "Subj 1".."Subj 4"
#   arcmail.su0   an ARC bundle for 2:100/9: GENERAL "ARC 1".."ARC 3" and a
#                 netmail "ARC netmail" to "Vx Sysop"
#   zipmail.mo0   a ZIP bundle for 2:100/9: GENERAL "ZIP 1".."ZIP 3"
#   msgarea/      crashmail's *.MSG area of GENERAL with its high-water mark in
#                 1.msg and "Fido 1".."Fido 3" from "User 1".."User 3"
# Usage: util/testdata/make-crashmail-mail.sh [output folder]
set -euo pipefail
out=$(cd "${1:-$(dirname "$0")}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'Hello from crashmail land\nsecond line\n' >"$work/text.txt"

# One crashmail system 2:100/5 in $work/$1 whose link 2:100/9 takes packer $2.
system() {
  local c=$work/$1
  mkdir -p "$c"/{inb,outb,tmp,pkt,src,msg/BAD,msg/NETMAIL,msg/GENERAL}
  cat >"$c/crashmail.prefs" <<PREFS
SYSOP "Crash Sysop"
LOGFILE "$c/crashmail.log"
DUPEFILE "$c/dupes" 1000
DEFAULTZONE 2
$3
INBOUND "$c/inb"
OUTBOUND "$c/outb"
TEMPDIR "$c/tmp"
CREATEPKTDIR "$c/tmp"
PACKETDIR "$c/pkt"
STATSFILE "$c/stats"
PACKER "ARC" "arc a %a %f" "arc xo %a" "\x1a"
PACKER "ZIP" "zip -j -q %a %f" "unzip -j -o -qq %a" "PK"
AKA 2:100/5
DOMAIN "FidoNet"
NODE 2:100/9 "$2" "" PACKNETMAIL
ROUTE "2:100/9.0" "2:100/9.0" 2:100/5
NETMAIL "NETMAIL" 2:100/5 MSG "$c/msg/NETMAIL"
AREA "BAD" 2:100/5 MSG "$c/msg/BAD"
AREA "GENERAL" 2:100/5 MSG "$c/msg/GENERAL"
EXPORT 2:100/9
PREFS
}
# crashwrite into one folder for all, so that no two messages share a MSGID.
write() {
  local c=$work/$1 before
  shift
  before=$(ls "$work/written" 2>/dev/null || true)
  mkdir -p "$work/written"
  crashwrite DIR "$work/written" FROMADDR 2:100/5 TEXT "$work/text.txt" "$@" >/dev/null
  for f in "$work"/written/*.pkt; do
    grep -qx "$(basename "$f")" <<<"$before" || cp "$f" "$c/src/"
  done
}
toss() { crashmail SETTINGS "$work/$1/crashmail.prefs" TOSSDIR "$work/$1/src" NOSECURITY >/dev/null; }
ours() { sed -e 's/^[\^#~]//' "$work/$1/outb/00640009.flo"; }

system loose "" ""
for k in 1 2 3 4; do write loose FROMNAME "User $k" TONAME All SUBJECT "Subj $k" AREA GENERAL; done
toss loose
cp "$(ours loose)" "$out/general.pkt"

system arc ARC ""
for k in 1 2 3; do write arc FROMNAME "Crash User" TONAME All SUBJECT "ARC $k" AREA GENERAL; done
write arc FROMNAME "Crash Sysop" TONAME "Vx Sysop" TOADDR 2:100/9 SUBJECT "ARC netmail"
toss arc
cp "$(ours arc)" "$out/arcmail.su0"

system zip ZIP ""
for k in 1 2 3; do write zip FROMNAME "Crash User" TONAME All SUBJECT "ZIP $k" AREA GENERAL; done
toss zip
cp "$(ours zip)" "$out/zipmail.mo0"

system fido "" MSG_HIGHWATER
for k in 1 2 3; do write fido FROMNAME "User $k" TONAME All SUBJECT "Fido $k" AREA GENERAL; done
toss fido
crashmail SETTINGS "$work/fido/crashmail.prefs" SCAN >/dev/null
rm -rf "$out/msgarea"
cp -r "$work/fido/msg/GENERAL" "$out/msgarea"
ls -l "$out" "$out/msgarea"
