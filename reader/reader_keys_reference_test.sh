#!/usr/bin/env bash
# docs/reader.md tells every Alt key of the reader's message screen: a key
# served there without a line of the reference fails here.
#   reader_keys_reference_test.sh SOURCE_DIR
set -euo pipefail
src=$1
keys=$(grep -o "case scan::kAlt[A-Z]" "$src/reader/vxreader.cpp" | sed 's/case scan::kAlt/Alt-/' | sort -u)
[ -n "$keys" ] || { echo "FAIL: no Alt keys found in reader/vxreader.cpp"; exit 1; }
missing=
for key in $keys; do
  grep -q -- "$key" "$src/docs/reader.md" || missing="$missing $key"
done
if [ -n "$missing" ]; then
  echo "FAIL: docs/reader.md does not tell of:$missing"
  exit 1
fi
echo PASS
