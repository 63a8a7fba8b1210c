# What the example's typing scripts share: a tmux server of their own, gone when
# the script ends; fail MESSAGE, which shows the screen; the argument check; and
# the end-to-end helpers of frontend/e2e_lib.sh (wait_for, ask, screen_has,
# questionnaire ...). The sourcing script sets $window.

script=$(basename "$0")
# args COUNT USAGE "$@": the script's arguments, or its usage and exit code 2.
args() {
  local want=$1 usage=$2
  shift 2
  if [ $# -ne "$want" ]; then
    echo "usage: $script $usage" >&2
    exit 2
  fi
}
command -v tmux >/dev/null || { echo "$script: tmux is not installed" >&2; exit 1; }
tmux="tmux -L kite-example-$$"
trap '$tmux kill-server 2>/dev/null || true' EXIT
fail() {
  echo "$script: $1" >&2
  $tmux capture-pane -p -t "$window" >&2 2>/dev/null || true
  exit 1
}
# shellcheck source=../../frontend/e2e_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../frontend/e2e_lib.sh"
# start_in DIR PROGRAM ARGS...: runs the program in DIR in an 80x25 terminal,
# which shows "ended: <exit code>" when it ends.
start_in() {
  local dir=$1
  shift
  $tmux new-session -d -s "$window" -x 80 -y 25 -c "$dir" "$(printf "'%s' " "$@"); echo \"ended: \$?\"; sleep 5"
}
# ask_until TEXT PROMPT ANSWER: types ANSWER at PROMPT and Enter once the
# answer shows beside the prompt, until TEXT shows (three times at most). A slow
# board may still be drawing the prompt when the answer comes, and a key that
# comes while it draws is taken as "stop the output", not as the answer.
ask_until() {
  local text=$1 prompt=$2 answer=$3 try
  for try in 1 2 3; do
    wait_for 15 at_prompt "$prompt" || return 1
    $tmux send-keys -t "$window" -l "$answer"
    wait_for 10 at_prompt "$prompt$answer" || continue
    $tmux send-keys -t "$window" Enter
    if wait_for 5 screen_has "$text"; then return 0; fi
  done
  return 1
}
