#!/usr/bin/env bash
# make test's run: builds the program and the test programs, then every suite
# through CTest.
#   tools/run-tests.sh BUILD_DIR JOBS
#
# On a fresh clone the run is a chain: npm ci, then Vitest, then the
# real-window files; the C++ compile fits beside it. So:
# - the program, the test programs and the npm modules are one Ninja run,
#   so the test files compile while npm ci still builds
#   better-sqlite3, instead of the cores idling until it ends;
# - the suites that need only the npm modules (Vitest, the type check, the
#   web and C++ layout checks) start as soon as npm ci is done, beside the
#   compile. They run from BUILD_DIR/early-suites, a CTest folder of their
#   own over the same tests (CMakeLists.txt writes it), so the two CTest runs
#   never write the same log;
# - the rest (host, clang-tidy, which reads generated headers, install and
#   end-to-end) runs once the build is done and Vitest has ended: a run with
#   both at once starved the first windows into their WebDriver timeouts.
# Each CTest run prints its own summary; the early one comes first.
set -uo pipefail
build=${1:?the build folder}
jobs=${2:?how many processors}
early_labels='^(web|lint)$'
early_dir=$build/early-suites
early_log=$early_dir/run.log
root=$(cd "$(dirname "$0")/.." && pwd)
lock=$root/web/package-lock.json
stamp=$root/web/node_modules/.kestrova-lock-stamp

# all: the program and what the install tests read (the menu icons, the
# package's described files); test_programs: the test binaries.
cmake --build "$build" --target all test_programs &
build_pid=$!

# The npm step ends by copying the lock file to its stamp; a tree whose
# node_modules is a link to another tree's has the stamp already.
modules_ready() { [[ -f $stamp ]] && cmp -s "$lock" "$stamp"; }
while ! modules_ready && kill -0 "$build_pid" 2>/dev/null; do sleep 1; done

start_early() {
  (cd "$early_dir" && ctest --output-on-failure --parallel "$jobs" -L "$early_labels") >"$early_log" 2>&1 &
  early_pid=$!
}
early_pid=
modules_ready && start_early

rest=0
wait "$build_pid" || rest=$?
# Modules another tree owns (a link) with another lock, or a failed npm
# step: the suites still run, and say what they lack.
[[ -n $early_pid ]] || start_early
early=0
wait "$early_pid" || early=$?
echo
echo "Web and lint suites (run while the test programs were built):"
cat "$early_log"
if ((rest == 0)); then
  (cd "$build" && ctest --output-on-failure --parallel "$jobs" -LE "$early_labels") || rest=$?
fi
((rest == 0 && early == 0))
