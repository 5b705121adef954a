#!/bin/sh
# Installs what Korvel needs, builds everything and runs every test headless.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KORVEL_TEST_BUILD:-$root/build-test}
jobs=$(nproc 2>/dev/null || echo 2)

"$root/scripts/install-deps.sh" --test
# Line tables are enough for a failing test's backtrace, and build faster
# than full debugging information.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
  -DKORVEL_BUILD_TESTS=ON -DKORVEL_BUILD_BENCH=ON -DKORVEL_INSTALL_DESKTOP_ENTRY=OFF -DKORVEL_TEST_HOOKS=ON
cmake --build "$build" -j "$jobs"
cd "$build"
# A failing test is a finding: it is printed in full and never run again
# to pass. The randomized runs print their seed (KORVEL_*_SEED repeats one).
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$jobs"
