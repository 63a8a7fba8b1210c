#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for $1 seconds (default 20)
# from its seed corpus in fuzz/corpus/<name>/. A crash fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
secs=${1:-20}
jobs=$(nproc 2>/dev/null || echo 2)
shopt -s nullglob
targets=(fuzz/*_fuzz.cpp)
if ((${#targets[@]} == 0)); then echo "no fuzz targets"; exit 0; fi
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DKITE_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
names=()
for t in "${targets[@]}"; do names+=("$(basename "$t" .cpp)"); done
cmake --build build-fuzz -j "$jobs" --target "${names[@]}"
for n in "${names[@]}"; do
  work=$(mktemp -d)
  seeds=fuzz/corpus/${n%_fuzz}
  [ -d "$seeds" ] && cp -r "$seeds"/. "$work"/ 2>/dev/null || true
  echo "-- $n for ${secs}s"
  (cd "$work" && "$OLDPWD/build-fuzz/fuzz/$n" -max_total_time="$secs" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=0 "$work" >"$work/log" 2>&1) || { tail -n 40 "$work/log"; exit 1; }
  rm -rf "$work"
done
