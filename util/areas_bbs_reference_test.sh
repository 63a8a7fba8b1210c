#!/usr/bin/env bash
# docs/areas-bbs.md names every option the AREAS.BBS readers (vxutil's and
# vxreader's) take: an option read without a line of the reference fails here.
#   areas_bbs_reference_test.sh SOURCE_DIR
set -euo pipefail
src=$1
missing=
for option in $(grep -ho 'key == "-[A-Z]*"' "$src/msgbase/config/areas_bbs.cpp" \
  "$src/reader/reader_config.cpp" | grep -o -- '-[A-Z]*' | sort -u); do
  grep -q -- "\`$option" "$src/docs/areas-bbs.md" || missing="$missing $option"
done
[ -n "$(grep -o 'key == "-' "$src/msgbase/config/areas_bbs.cpp")" ] ||
  { echo "FAIL: no options found in msgbase/config/areas_bbs.cpp"; exit 1; }
if [ -n "$missing" ]; then
  echo "FAIL: docs/areas-bbs.md does not tell of:$missing"
  exit 1
fi
echo PASS
