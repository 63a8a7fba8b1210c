#!/usr/bin/env bash
# Fails when one of our functions is defined both out of line in one object
# and inline (a weak definition) in another. The linker keeps one of them for
# every caller without a word, and which one depends on inlining: two helpers
# of the same name and parameters in two subsystems then swap behaviour in an
# unoptimised build only (a prompt of one subsystem read with the other's
# field width dropped every key typed at it).
#   one_definition.sh BUILD_DIR
set -euo pipefail
build=$1
command -v nm >/dev/null || { echo "skipped: no nm"; exit 77; }
mapfile -t libs < <(find "$build" -name 'libkite_*.a' ! -name '*fakes*' ! -name '*testing*' | sort)
[ "${#libs[@]}" -gt 0 ] || { echo "skipped: no libraries built"; exit 77; }
# "T<tab>name<tab>library:object" for every function our libraries define.
clashes=$(for lib in "${libs[@]}"; do
  nm -C --defined-only -A "$lib" 2>/dev/null |
    sed -nE 's/^([^:]+:[^:]+):[0-9a-f]+ ([TW]) (kite::.*)$/\2\t\3\t\1/p'
done | sort -u | awk -F'\t' '
  { where[$2] = where[$2] "\n    " $1 " " $3; if ($1 == "T") strong[$2]++; else weak[$2]++ }
  END { for (k in strong) if (k in weak || strong[k] > 1) print k where[k] }')
if [ -n "$clashes" ]; then
  echo "functions with more than one definition (rename one, or make it file-local):"
  echo "$clashes"
  exit 1
fi
echo "one definition per function in $(( ${#libs[@]} )) libraries"
