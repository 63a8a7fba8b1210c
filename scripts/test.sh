#!/usr/bin/env bash
# Installs what the build needs, builds twice (plain, and with AddressSanitizer and
# UndefinedBehaviorSanitizer), runs every test in both builds, runs each fuzz target
# for a short bounded time, and checks that operating-system headers and the C++
# file APIs stay inside platform/linux/, that msgbase/ never throws, and that nothing outside host/ (bench/ aside) includes or links
# the board's own libraries. Any failure fails the whole run.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)

bash scripts/install-deps.sh

echo "== seam check"
if grep -rnE '#include <(unistd|fcntl|termios|poll|sys/[a-z_/]+)\.h>' \
     --include='*.cpp' --include='*.h' --include='*.hpp' --include='*.cc' . \
     | grep -v '^\./platform/linux/' | grep -v '^\./build'; then
  echo "operating-system headers outside platform/linux/ (above)" >&2
  exit 1
fi
# The FileSystem seam is the only file API: <fstream> and <filesystem> only in
# platform/linux/. Tests (*_test.cpp, *_test_util.h) and the benchmarks set up
# and inspect real folders around the programs they run, and may.
if grep -rnE '#include <(fstream|filesystem)>' \
     --include='*.cpp' --include='*.h' --include='*.hpp' --include='*.cc' . \
     | grep -v '^\./platform/linux/' | grep -v '^\./build' | grep -vE '^\./bench/' \
     | grep -vE '^[^:]*(_test\.cpp|_test_util\.h):'; then
  echo "<fstream>/<filesystem> outside platform/linux/ (above)" >&2
  exit 1
fi
# The shared libraries report every failure as a Status: no throw under msgbase/.
if grep -rnE '(^|[^_[:alnum:]])throw([^_[:alnum:]]|$)' --include='*.cpp' --include='*.h' msgbase \
     | grep -v '_test\.cpp:' | grep -vE '^[^:]*:[0-9]+: *//'; then
  echo "a throw in msgbase/ (above)" >&2
  exit 1
fi

echo "== library graph check"
# The board's folders are its own: the reader, the front end, the utility and the
# shared libraries include no header of host/ and link no kite_host_ library. The
# benchmarks (bench/) and the fuzz targets (fuzz/) drive the board's session I/O,
# files and parsers directly and may.
if grep -rn '#include "host/' --include='*.cpp' --include='*.h' . \
     | grep -vE '^\./(host|bench|fuzz)/' | grep -v '^\./build'; then
  echo "host/ headers included outside host/ (above)" >&2
  exit 1
fi
if grep -n 'kite_host_' platform/CMakeLists.txt msgbase/CMakeLists.txt ui/CMakeLists.txt \
     reader/CMakeLists.txt frontend/CMakeLists.txt util/CMakeLists.txt; then
  echo "a kite_host_ library linked outside host/ (above)" >&2
  exit 1
fi

# Each build takes 2-4 GB. A disk that cannot hold them fails the build with
# "No space left on device" halfway through; say so plainly before starting.
free_mb=$(df -Pm . | awk 'NR == 2 {print $4}')
if [ -n "$free_mb" ] && [ "$free_mb" -lt 6000 ]; then
  echo "warning: only ${free_mb} MB free here; the builds need about 6000 MB" >&2
fi

# KITE_CLEAN_BUILDS=1 (the CI run) removes each build folder once its tests
# passed, so that the disk holds one build at a time.
run_build() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  (cd "$dir" && ctest --output-on-failure -j "$jobs" --timeout 300)
  if [ "${KITE_CLEAN_BUILDS:-0}" = 1 ]; then rm -rf "$dir"; fi
}

echo "== plain build"
run_build build-ci -DCMAKE_BUILD_TYPE=RelWithDebInfo
echo "== sanitizer build"
# The sanitizers slow every program several times over: the end-to-end scripts
# wait that much longer for each screen.
KITE_E2E_SLOWDOWN=4 ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 run_build build-ci-san -DCMAKE_BUILD_TYPE=Debug -DKITE_SANITIZE=ON

echo "== fuzz targets"
bash scripts/fuzz.sh 20
echo "all test stages passed"
