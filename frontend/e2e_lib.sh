# Helpers of the end-to-end scripts that drive real terminals in tmux. The
# sourcing script sets $tmux (the tmux command with its server) and $window
# (the session typed into), and defines fail MESSAGE; board_copy below sets
# them up for a script on a copy of the sample board.

# e2e_programs BUILD_DIR SOURCE_DIR: $build and $src as full paths, $kite3 and
# $telnetd the build's programs; skipped (exit 77) unless they and the sample
# board are there.
e2e_programs() {
  build=$(cd "$1" && pwd)
  src=$(cd "$2" && pwd)
  kite3=$build/host/kite3
  telnetd=$build/frontend/kite-telnetd
  need_files "$kite3" "$telnetd" "$src/sample/Kite-1.CTL"
}
# need_files FILE...: skipped (exit 77) unless every FILE is there.
need_files() {
  local f
  for f in "$@"; do
    if [ ! -e "$f" ]; then echo "skipped: $f is missing"; exit 77; fi
  done
}
# need_tools PROGRAM...: skipped (exit 77) unless every PROGRAM is on PATH.
need_tools() {
  local t
  for t in "$@"; do
    command -v "$t" >/dev/null || { echo "skipped: no $t"; exit 77; }
  done
}
# wait_for SECONDS COMMAND...: retries COMMAND every 0.1 s.
wait_for() {
  # KITE_E2E_SLOWDOWN stretches every wait for slow builds (the sanitizers).
  local tries=$(( $1 * 10 * ${KITE_E2E_SLOWDOWN:-1} )); shift
  while ! "$@" >/dev/null 2>&1; do
    tries=$((tries - 1))
    if [ "$tries" -le 0 ]; then return 1; fi
    sleep 0.1
  done
}
# The line the cursor is on, trailing spaces taken off.
cursor_line() {
  local y
  y=$($tmux display-message -p -t "$window" '#{cursor_y}') || return 1
  $tmux capture-pane -p -t "$window" | sed -n "$((y + 1))p" | sed 's/[[:space:]]*$//'
}
# at_prompt TEXT: the board waits with the cursor right after TEXT.
at_prompt() {
  local want=${1%"${1##*[![:space:]]}"} line
  line=$(cursor_line) || return 1
  [ "${line%"$want"}" != "$line" ]
}
screen_has() { $tmux capture-pane -p -S - -t "$window" | grep -qF -- "$1"; }
line_above_cursor() {
  local y
  y=$($tmux display-message -p -t "$window" '#{cursor_y}') || return 1
  [ "$y" -gt 0 ] || return 0
  $tmux capture-pane -p -t "$window" | sed -n "${y}p" | sed 's/[[:space:]]*$//'
}
# Waits until the line the cursor is on is no longer LINE (the key was taken).
moved_on() {
  local tries=$(( 50 * ${KITE_E2E_SLOWDOWN:-1} ))
  while [ "$(cursor_line)" = "$1" ] && [ "$tries" -gt 0 ]; do sleep 0.1; tries=$((tries - 1)); done
}
# at_prompt, paging on through any <More> on the way (unless <More> is the
# prompt), and past the key a command's output waits for before the menu comes
# again, as a caller reading along would.
at_prompt_paging() {
  local line
  line=$(cursor_line) || return 1
  if [ "$1" != "<More>" ] && [ "$line" = "<More>" ]; then
    $tmux send-keys -t "$window" Space
    moved_on "<More>"
  elif [ "${line%Press any Key..}" != "$line" ]; then
    $tmux send-keys -t "$window" Space
    moved_on "$line"
  fi
  at_prompt "$1"
}
# ask PROMPT KEYS...: waits for PROMPT, then types KEYS (tmux send-keys words).
ask() {
  local prompt=$1; shift
  wait_for 15 at_prompt_paging "$prompt" || fail "no prompt \"$prompt\" on $window"
  $tmux send-keys -t "$window" "$@"
}
# see TEXT [SECONDS]: TEXT shows somewhere in the window's history.
see() { wait_for "${2:-10}" screen_has "$1" || fail "$window does not show \"$1\""; }
at_name_prompt() {
  at_prompt ">" && [ "$(line_above_cursor)" = "Please enter your FULL name below:" ]
}
give_name() {
  wait_for 20 at_name_prompt || fail "no name prompt on $window"
  $tmux send-keys -t "$window" -l "$1"
  $tmux send-keys -t "$window" Enter
}
# to_menu [MENU]: from the end of logon (or a command's output) to a menu
# prompt, "MENU menu [" when MENU is given (the welcome screens, bulletins and
# questions differ by access level and by what is new).
to_menu() {
  local menu=${1:+$1 } tries=300 line
  while :; do
    line=$(cursor_line) || line=
    case "$line" in
      *"Press any key"* | *"Press any Key.."* | *"<More>"*) $tmux send-keys -t "$window" Space; moved_on "$line" ;;
      *"Bulletins: List"*"?") $tmux send-keys -t "$window" q Enter; moved_on "$line" ;;
      *"(y/N) ?" | *"(Y/n) ?" | *"Do you want a listing of them ?"*)
        $tmux send-keys -t "$window" n Enter; moved_on "$line" ;;
      *"${menu}menu ["*"->") break ;;
    esac
    tries=$((tries - 1))
    [ "$tries" -gt 0 ] || fail "$window did not reach the ${menu:-main }menu"
    sleep 0.1
  done
}
# menu_key MENU KEY: KEY at the prompt of "MENU menu [".
menu_key() {
  to_menu "$1"
  $tmux send-keys -t "$window" "$2" Enter
}
# log_off [MENU]: the log-off key at that menu (any menu when not given).
log_off() {
  menu_key "${1:-}" g
  ask "Logoff, Are you sure (Y/N) ? " y Enter
}
# questionnaire PASSWORD [GRAPHICS]: answers the new user's questionnaire after
# "<R>egister", up to the graphics choice (n, none, when not given).
questionnaire() {
  ask "Please enter a password to use (10 chars max) ? " "$1" Enter
  ask "Street address > " "1 Main St" Enter
  ask "What city are you calling from ? " Phoenix Enter
  ask "live: (i.e. California = CA)" AZ Enter
  ask "What is your zip-code ? " 85001 Enter
  ask "Data phone > " 602-555-7777 Enter
  ask "Voice phone > " 602-555-8888 Enter
  ask "Your age > " 30 Enter
  ask "Sex: (M/F) " f Enter
  ask "Please choose one of the above: " 5 Enter
  ask "Alias > " Enter
  ask "Graphics: [N]one, [A]scii, [C]olor, [M]usic, [H]elp ? " "${2:-n}" Enter
  if [ "${2:-n}" != n ]; then ask "Did you receive garbage (Y/N) ? " n Enter; fi
}
# new_user NAME PASSWORD [GRAPHICS]: at the name prompt, registers NAME with
# the whole questionnaire.
new_user() {
  give_name "$1"
  ask "Do you wish to <R>egister, <C>hange your name, or <D>isconnect ? " r Enter
  questionnaire "$2" "${3:-n}"
}
# sysop_console NAME: the sysop at the console of node 1 (kite3 1 /L on the
# board in $board with $kite3) in the tmux session NAME, which $window names
# from now on. $console_shell holds the console's shell while it runs, for the cleanup;
# console_over waits for its clean end.
sysop_console() {
  window=$1
  $tmux new-session -d -s "$window" -x 80 -y 25 -c "$board" "'$kite3' 1 /L; echo \"kite3 ended: \$?\""
  console_shell=$($tmux display-message -p -t "$window" '#{pane_pid}')
}
console_over() {
  wait_for 20 screen_has "kite3 ended: 0" || fail "the console session did not end cleanly"
  console_shell=
}
# register_sysop PASSWORD [GRAPHICS]: the sysop's first logon, at the console
# in the tmux session "console": registers the account and logs off.
register_sysop() {
  sysop_console console
  new_user "Board Sysop" "$1" "${2:-n}"
  log_off
  console_over
}
# start_telnetd BUILD_DIR: kite-telnetd for nodes 1-2 of $board on a free
# loopback port, its log in $work/log, the transfer batch files finding
# kite-relay on PATH. Sets $pid and $port.
start_telnetd() {
  : >"$work/log"
  PATH="$1/host:$PATH" "$1/frontend/kite-telnetd" --board "$board" --listen "127.0.0.1:0" \
    --nodes 1-2 --kite3 "$1/host/kite3" 2>"$work/log" &
  pid=$!
  wait_for 10 grep -q "listening on" "$work/log" || fail "kite-telnetd did not start"
  port=$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$work/log" | head -1)
}
stop_telnetd() {
  kill -TERM "$pid"
  wait "$pid" || fail "kite-telnetd did not stop cleanly"
  pid=
}
# calls_ended N: kite-telnetd's log has seen N calls on node 1 end.
calls_ended() { [ "$(grep -c 'node 1: call ended' "$work/log")" -ge "$1" ]; }
# dial NAME: a telnet call to $port in the tmux session NAME, which $window
# names from now on; call_over: the board ended it and telnet saw so.
dial() {
  window=$1
  $tmux new-session -d -s "$window" -x 80 -y 25 \
    "telnet 127.0.0.1 $port; echo \"telnet ended: \$?\""
}
call_over() {
  screen_has "telnet ended: 0" && screen_has "Connection closed by foreign host."
}
# board_user_file: the user file node 1's control file names, in $board (the
# sample writes the name as it is on disk).
board_user_file() {
  echo "$board/$(grep -i -m1 '^USERFILE[[:space:]]' "$board/Kite-1.CTL" | awk '{print $2}' | tr -d '\r')"
}
# record_byte FILE RECORD_SIZE N OFFSET: the byte at OFFSET of record N.
record_byte() { od -An -tu1 -j $(( $2 * $3 + $4 )) -N1 "$1" | tr -d ' '; }
# board_copy NAME SOURCE_DIR: a copy of the sample board in $board under a new
# $work, a tmux server of its own ($tmux, with the session "console" typed
# into: $window), and a cleanup at exit that ends what the console started
# ($console_shell), the tmux server and kite-telnetd ($pid), and removes $work
# unless KEEP_WORK is set.
board_copy() {
  work=$(mktemp -d)
  board=$work/board
  board_sock="$1-$$"
  pid=
  console_shell=
  trap board_cleanup EXIT
  cp -r "$2/sample" "$board"
  echo "set -g remain-on-exit on" >"$work/tmux.conf"
  tmux="tmux -L $board_sock -f $work/tmux.conf"
  window=console
}
board_cleanup() {
  local child
  # kite3 ignores SIGHUP, so a console session cut off mid-way outlives tmux.
  if [ -n "$console_shell" ]; then
    for child in $(pgrep -P "$console_shell" 2>/dev/null); do kill -KILL "$child" || true; done
  fi
  tmux -L "$board_sock" kill-server 2>/dev/null || true
  if [ -n "$pid" ]; then kill -KILL "$pid" 2>/dev/null || true; fi
  [ -n "${KEEP_WORK:-}" ] || rm -rf "$work"
}
# board_fail MESSAGE: the fail of a board_copy script: the message, the front
# end's log, the end of the node log and the console's screen; exits 1.
board_fail() {
  echo "FAIL: $1"
  echo "--- kite-telnetd log"; cat "$work/log" 2>/dev/null || true
  echo "--- node log"; tail -30 "$board/NODES.LOG" 2>/dev/null || true
  echo "--- screen"; $tmux capture-pane -p -t "$window" 2>/dev/null || true
  exit 1
}
