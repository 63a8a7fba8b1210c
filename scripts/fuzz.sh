#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs them from their corpus in
# fuzz/corpus/<name>/ (seeded from the test fixtures). A crash fails the run.
#
#   scripts/fuzz.sh [SECONDS]            each target for SECONDS (default 20), one after
#                                        the other, the corpus left as it is (CI's run)
#   scripts/fuzz.sh --long [SECONDS]     the long campaign: every target for SECONDS
#                                        at most (default 3600), FUZZ_JOBS at a time
#                                        (default 4, at most the cores there are), from
#                                        the kept corpus; inputs that add coverage are
#                                        merged into fuzz/corpus/<name>/ and the corpus
#                                        is minimised again. Each target's executions
#                                        are added to fuzz/executions.txt (every run so
#                                        far) and printed at the end
#
#   FUZZ_GOAL=N      with --long: a target stops once its executions of all runs
#                    reach N, and one that has them already is not run; so the
#                    slow targets get the time (default: no goal)
#   FUZZ_TARGETS="a b"  only these targets (names without _fuzz), started in this
#                    order (the slowest first, for a campaign with a goal)
#   FUZZ_BUILD=DIR   the clang build folder (default build-fuzz)
#   FUZZ_CORPUS=DIR  the corpus folders (default fuzz/corpus), FUZZ_COUNTS=FILE the
#                    executions file (default fuzz/executions.txt): a campaign can run
#                    on copies while the checkout changes
#
# A target's source may name libFuzzer flags of its own on a line
# "// fuzz-flags: ..." (with the reason beside it).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${FUZZ_BUILD:-build-fuzz}
mkdir -p "$build"
build=$(cd "$build" && pwd)
counts=${FUZZ_COUNTS:-fuzz/executions.txt}
corpus=${FUZZ_CORPUS:-fuzz/corpus}
mkdir -p "$corpus"
corpus=$(cd "$corpus" && pwd)
long=0
if [ "${1:-}" = "--long" ]; then
  long=1
  shift
fi
if ((long)); then secs=${1:-3600}; else secs=${1:-20}; fi
cores=$(nproc 2>/dev/null || echo 2)
shopt -s nullglob
targets=(fuzz/*_fuzz.cpp)
if ((${#targets[@]} == 0)); then echo "no fuzz targets"; exit 0; fi
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DKITE_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
names=()
if [ -n "${FUZZ_TARGETS:-}" ]; then
  # In the order given: the long campaign starts them in that order.
  for n in $FUZZ_TARGETS; do
    [ -f "fuzz/${n}_fuzz.cpp" ] || { echo "no fuzz target $n"; exit 2; }
    names+=("${n}_fuzz")
  done
else
  for t in "${targets[@]}"; do names+=("$(basename "$t" .cpp)"); done
fi
cmake --build "$build" -j "$cores" --target "${names[@]}"

flags_of() { sed -n 's|^// fuzz-flags: *||p' "fuzz/$1.cpp"; }

if ((!long)); then
  for n in "${names[@]}"; do
    work=$(mktemp -d)
    seeds=$corpus/${n%_fuzz}
    [ -d "$seeds" ] && cp -r "$seeds"/. "$work"/ 2>/dev/null || true
    echo "-- $n for ${secs}s"
    read -ra own <<<"$(flags_of "$n")"
    (cd "$work" && "$build/fuzz/$n" "${own[@]}" -max_total_time="$secs" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=0 "$work" >"$work/log" 2>&1) || { tail -n 40 "$work/log"; exit 1; }
    rm -rf "$work"
  done
  exit 0
fi

jobs=${FUZZ_JOBS:-4}
((jobs > cores)) && jobs=$cores
((jobs < 1)) && jobs=1
goal=${FUZZ_GOAL:-0}
touch "$counts"
so_far() { awk -v t="${1%_fuzz}" '$1 == t { print $2; found = 1 } END { if (!found) print 0 }' "$counts"; }
runs=$(mktemp -d)
echo "long campaign: ${#names[@]} targets, ${secs}s each at most, $jobs at a time; logs in $runs"
one() {
  local n=$1 seeds=$corpus/${1%_fuzz} work=$runs/$1 limit=()
  mkdir -p "$work/new" "$seeds"
  if ((goal > 0)); then
    local need=$((goal - $(so_far "$n")))
    if ((need <= 0)); then echo skipped >"$work/result"; return; fi
    limit=(-runs="$need")
  fi
  # New inputs go to a folder of their own; the kept corpus is then made again
  # from both, keeping only inputs that add coverage.
  local own
  read -ra own <<<"$(flags_of "$n")"
  if (cd "$work" && "$build/fuzz/$n" "${own[@]}" -max_total_time="$secs" -timeout=10 \
        -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$work/" "${limit[@]}" \
        "$work/new" "$seeds" >"$work/log" 2>&1); then
    mkdir "$work/kept"
    if "$build/fuzz/$n" -merge=1 "$work/kept" "$seeds" "$work/new" >"$work/merge.log" 2>&1 &&
        [ -n "$(ls -A "$work/kept")" ]; then
      rm -rf "$seeds" && mv "$work/kept" "$seeds"
    fi
    echo ok >"$work/result"
  else
    echo FAILED >"$work/result"
  fi
}
for n in "${names[@]}"; do
  while (($(jobs -rp | wc -l) >= jobs)); do sleep 1; done
  one "$n" &
done
wait
failed=0
printf '%-22s %14s %14s %10s %8s %s\n' target executions "all runs" exec/s corpus result
for n in "${names[@]}"; do
  log=$runs/$n/log
  result=$(cat "$runs/$n/result" 2>/dev/null || echo FAILED)
  execs=0 speed=0
  if [ -f "$log" ]; then
    execs=$(grep -oE 'stat::number_of_executed_units:[[:space:]]*[0-9]+' "$log" | tail -1 | grep -o '[0-9]*$' || echo 0)
    speed=$(grep -oE 'stat::average_exec_per_sec:[[:space:]]*[0-9]+' "$log" | tail -1 | grep -o '[0-9]*$' || echo 0)
  fi
  total=$(($(so_far "$n") + execs))
  # Executions of every run so far; a run that found something counts too
  # (the finding is mended before the next).
  awk -v t="${n%_fuzz}" -v c="$total" '$1 != t' "$counts" >"$counts.new"
  echo "${n%_fuzz} $total" >>"$counts.new"
  sort "$counts.new" >"$counts" && rm "$counts.new"
  kept=$(find "$corpus/${n%_fuzz}" -type f | wc -l)
  printf '%-22s %14s %14s %10s %8s %s\n' "$n" "$execs" "$total" "$speed" "$kept" "$result"
  if [ "$result" != ok ] && [ "$result" != skipped ]; then
    failed=1
    tail -n 40 "$log"
    for f in "$runs/$n"/crash-* "$runs/$n"/leak-* "$runs/$n"/timeout-* "$runs/$n"/oom-*; do
      echo "finding: $f"
    done
  fi
done
exit $failed
