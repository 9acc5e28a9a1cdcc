#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the whole suite in Release,
# then the pure core again under AddressSanitizer and UndefinedBehaviorSanitizer, then the
# layout check of every C++ file (scripts/check-format.sh).
set -euo pipefail
source "$(dirname "$0")/env.sh"
"$QEL_ROOT/scripts/install-deps.sh"

qel_configure "$QEL_BUILD" -DCMAKE_BUILD_TYPE=Release
cmake --build "$QEL_BUILD" -j "$QEL_JOBS"

# A real audio server without a sound card, and a virtual display, for the tests that
# drive audio devices and windows.
export JACK_DEFAULT_SERVER="qel-test-$$"
# A generous client timeout (ms): on a loaded machine the server must not drop a test client.
jackd -r -n "$JACK_DEFAULT_SERVER" -t 10000 -d dummy -r 48000 -p 256 >"$QEL_BUILD/jackd.log" 2>&1 &
jack_pid=$!
trap 'kill $jack_pid 2>/dev/null || true' EXIT
# -noreset: the server keeps the window-manager atoms the test processes intern, even in the
# instant between one test process leaving and the next arriving.
(cd "$QEL_BUILD" && xvfb-run -a -s "-screen 0 1600x1000x24 -noreset" \
   ctest --output-on-failure -j "$QEL_JOBS" --timeout 600 -E '^AudioEngineJack\.')
# A hang inside libjack fails these in two minutes instead of holding the run for ten.
(cd "$QEL_BUILD" && ctest --output-on-failure --timeout 120 -R '^AudioEngineJack\.')

asan="$QEL_ROOT/build-asan"
qel_configure "$asan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQEL_ONLY_CORE=ON -DQEL_SANITIZE=address
cmake --build "$asan" -j "$QEL_JOBS"
(cd "$asan" && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
   ctest --output-on-failure -j "$QEL_JOBS" --timeout 600)

"$QEL_ROOT/scripts/check-format.sh"
