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
#   end-to-end) runs as soon as the build is done, while Vitest may still
#   run (below: why that is safe).
# Each CTest run prints its own summary; the early one comes last.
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

# From here on the real-window files run beside what is left of the early
# suites, and they must not wait on the processor: an earlier run with
# Vitest beside them at the same priority starved the first windows into
# their WebDriver timeouts. So the early suites go to a lower priority (the
# Vitest workers it starts later inherit it); the windows mostly wait, so
# Vitest still gets most of the machine. Until now they shared it evenly
# with the compile.
# A priority is a thread's own on Linux: every thread of every process below
# the early run, and what they start later inherits it.
descendants() {
  local child
  ls "/proc/$1/task" 2>/dev/null
  for child in $(pgrep -P "$1"); do
    descendants "$child"
  done
}
# shellcheck disable=SC2046  # one thread id a word
renice -n 10 -p $(descendants "$early_pid") >/dev/null 2>&1 || true

if ((rest == 0)); then
  (cd "$build" && ctest --output-on-failure --parallel "$jobs" -LE "$early_labels") || rest=$?
fi
early=0
wait "$early_pid" || early=$?
echo
echo "Web and lint suites (started as soon as the npm modules were in):"
cat "$early_log"
((rest == 0 && early == 0))
