#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs them from their corpus in
# fuzz/corpus/<name>/ (seeded from the test fixtures). A crash fails the run.
#
#   scripts/fuzz.sh [SECONDS]            each target for SECONDS (default 20), one after
#                                        the other, the corpus left as it is (CI's run)
#   scripts/fuzz.sh --long [SECONDS]     the long campaign: every target for SECONDS
#                                        (default 3600), FUZZ_JOBS at a time (default 4,
#                                        at most the cores there are); inputs that add
#                                        coverage are merged into fuzz/corpus/<name>/, and
#                                        each target's executions are printed at the end
set -euo pipefail
cd "$(dirname "$0")/.."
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
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DKITE_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
names=()
for t in "${targets[@]}"; do names+=("$(basename "$t" .cpp)"); done
cmake --build build-fuzz -j "$cores" --target "${names[@]}"

if ((!long)); then
  for n in "${names[@]}"; do
    work=$(mktemp -d)
    seeds=fuzz/corpus/${n%_fuzz}
    [ -d "$seeds" ] && cp -r "$seeds"/. "$work"/ 2>/dev/null || true
    echo "-- $n for ${secs}s"
    (cd "$work" && "$OLDPWD/build-fuzz/fuzz/$n" -max_total_time="$secs" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=0 "$work" >"$work/log" 2>&1) || { tail -n 40 "$work/log"; exit 1; }
    rm -rf "$work"
  done
  exit 0
fi

jobs=${FUZZ_JOBS:-4}
((jobs > cores)) && jobs=$cores
((jobs < 1)) && jobs=1
runs=$(mktemp -d)
echo "long campaign: ${#names[@]} targets, ${secs}s each, $jobs at a time; logs in $runs"
one() {
  local n=$1 seeds=fuzz/corpus/${1%_fuzz} work=$runs/$1
  mkdir -p "$work/new" "$seeds"
  # New inputs go to a folder of their own; only those that add coverage are
  # merged into the kept corpus afterwards.
  if (cd "$work" && "$OLDPWD/build-fuzz/fuzz/$n" -max_total_time="$secs" -timeout=10 \
        -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$work/" "$work/new" \
        "$OLDPWD/$seeds" >"$work/log" 2>&1); then
    "build-fuzz/fuzz/$n" -merge=1 "$seeds" "$work/new" >"$work/merge.log" 2>&1 || true
    echo ok >"$work/result"
  else
    echo FAILED >"$work/result"
  fi
}
pids=()
for n in "${names[@]}"; do
  while (($(jobs -rp | wc -l) >= jobs)); do sleep 1; done
  one "$n" &
done
wait
failed=0
printf '%-22s %14s %10s %8s %s\n' target executions exec/s corpus result
for n in "${names[@]}"; do
  log=$runs/$n/log
  execs=$(grep -oE 'stat::number_of_executed_units:[[:space:]]*[0-9]+' "$log" | tail -1 | grep -o '[0-9]*$' || echo 0)
  speed=$(grep -oE 'stat::average_exec_per_sec:[[:space:]]*[0-9]+' "$log" | tail -1 | grep -o '[0-9]*$' || echo 0)
  kept=$(find "fuzz/corpus/${n%_fuzz}" -type f | wc -l)
  result=$(cat "$runs/$n/result" 2>/dev/null || echo FAILED)
  printf '%-22s %14s %10s %8s %s\n' "$n" "$execs" "$speed" "$kept" "$result"
  if [ "$result" != ok ]; then
    failed=1
    tail -n 40 "$log"
    ls "$runs/$n"/crash-* "$runs/$n"/leak-* "$runs/$n"/timeout-* 2>/dev/null || true
  fi
done
exit $failed
