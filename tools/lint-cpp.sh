#!/usr/bin/env bash
# The host's C++ linters, as the tests run them.
#   tools/lint-cpp.sh files            the C++ files the linters cover, one a line
#   tools/lint-cpp.sh format           fails when a file is not as .clang-format lays it out
#   tools/lint-cpp.sh format --fix     lays the files out in place
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

# Files left out of the linters while they are being rewritten elsewhere;
# remove a line once its file has landed and been formatted.
excluded=(
  'src/ext/backup*.h'
  'src/ext/backup*.cpp'
  'src/ext/sql_records.h'
  'src/ext/sql_records.cpp'
)

cpp_files() {
  local f pattern skip
  # git ls-files rather than a walk: build folders and node_modules stay out.
  while IFS= read -r f; do
    skip=0
    for pattern in "${excluded[@]}"; do
      # shellcheck disable=SC2053  # the pattern is a glob on purpose
      [[ $f == $pattern ]] && skip=1
    done
    ((skip)) || [[ ! -f $f ]] || printf '%s\n' "$f"
  done < <(git ls-files -- 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h')
}

case "${1:-}" in
  files) cpp_files ;;
  format)
    if [[ ${2:-} == --fix ]]; then
      cpp_files | xargs -r clang-format -i
    else
      # -Werror makes every file that would change a failure, named with its line.
      cpp_files | xargs -r clang-format --dry-run -Werror
    fi
    ;;
  *) echo "usage: $0 files | format [--fix]" >&2; exit 2 ;;
esac
