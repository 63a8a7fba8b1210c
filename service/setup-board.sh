#!/usr/bin/env bash
# Makes the unprivileged user kite and the board in /var/lib/kite from the
# installed sample, owned by kite with the board's files 0660 and folders
# 0770, then enables the telnet service (and the SSH one with --ssh). Run as
# root once after `cmake --install`; an existing board is left as it is.
#   setup-board.sh [--ssh] [--board DIR] [--no-enable]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
board=/var/lib/kite
ssh=no
enable=yes
while [ $# -gt 0 ]; do
  case "$1" in
    --ssh) ssh=yes ;;
    --board) board=$2; shift ;;
    --no-enable) enable=no ;;
    *) echo "usage: setup-board.sh [--ssh] [--board DIR] [--no-enable]" >&2; exit 2 ;;
  esac
  shift
done
if ! getent passwd kite >/dev/null; then
  useradd --system --home-dir /var/lib/kite --no-create-home --shell /usr/sbin/nologin \
    --user-group kite
fi
mkdir -p "$board"
if [ ! -e "$board/Kite-1.CTL" ]; then
  cp -r "$here/sample/." "$board/"
  echo "The board is in $board; register the sysop's account at the console first:"
  echo "  cd $board && runuser -u kite -- kite3 1 /L"
fi
chown -R kite:kite "$board"
find "$board" -type d -exec chmod 0770 {} +
find "$board" -type f ! -name '*.key' ! -name 'BOARD.KEY' ! -name 'ssh_host_*' -exec chmod 0660 {} +
if [ "$enable" = yes ] && command -v systemctl >/dev/null && [ -d /run/systemd/system ]; then
  systemctl daemon-reload
  systemctl enable kite-telnetd.service
  [ "$ssh" = yes ] && systemctl enable kite-sshd.service
  echo "Start it with: systemctl start kite-telnetd$([ "$ssh" = yes ] && echo ' kite-sshd')"
fi
