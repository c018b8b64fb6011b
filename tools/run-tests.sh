#!/usr/bin/env bash
# make test's run, once the program is built: every suite through CTest.
#   tools/run-tests.sh BUILD_DIR JOBS
#
# The web and lint suites need the program's build only (the npm modules,
# the generated headers), not the test programs, so they run while those
# compile instead of after: on a fresh clone that is the longest suite
# (Vitest) off the critical path. They run from BUILD_DIR/early-suites, a
# CTest folder of their own over the same tests (CMakeLists.txt writes it),
# so the two CTest runs never write the same log. Each run prints its own
# summary; the web and lint one comes first.
set -uo pipefail
build=${1:?the build folder}
jobs=${2:?how many processors}
early_labels='^(web|lint)$'
early_dir=$build/early-suites
early_log=$early_dir/run.log

(cd "$early_dir" && ctest --output-on-failure --parallel "$jobs" -L "$early_labels") >"$early_log" 2>&1 &
early_pid=$!

rest=0
cmake --build "$build" --target test_programs || rest=$?
# The real-window files start only once Vitest is done: a first run with
# both at once starved the first windows into their WebDriver timeouts.
early=0
wait "$early_pid" || early=$?
echo
echo "Web and lint suites (run while the test programs were built):"
cat "$early_log"
if ((rest == 0)); then
  (cd "$build" && ctest --output-on-failure --parallel "$jobs" -LE "$early_labels") || rest=$?
fi
((rest == 0 && early == 0))
