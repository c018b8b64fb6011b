#!/usr/bin/env bash
# The host's C++ linters, as the tests run them.
#   tools/lint-cpp.sh files            the C++ files the linters cover, one a line
#   tools/lint-cpp.sh format           fails when a file is not as .clang-format lays it out
#   tools/lint-cpp.sh format --fix     lays the files out in place
#   tools/lint-cpp.sh tidy BUILD_DIR    runs clang-tidy (.clang-tidy) on src/'s .cpp files
#
# tidy keys each file by the hash of the file, of every header under src/, of
# .clang-tidy and of the clang-tidy version. A file runs again only when one
# of those changed, so a run over an unchanged tree takes well under a second
# and a change to one .cpp checks that file alone; a header change checks
# them all (simpler than reading each file's include list).
#
# The keys of the files found clean live in two places: stamps in
# BUILD_DIR/lint-stamps, and tools/tidy-clean.txt in the repository, which
# the run rewrites whenever the set of clean keys changes. A fresh clone
# (CI always is one) then checks only what changed since the keys were last
# committed, instead of every file from cold (some four minutes of four
# processors). The committed list can only skip a file whose exact text,
# headers, configuration and clang-tidy version were found clean, so a stale
# or edited list makes a run slower, never more lenient.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

# Files left out of the linters while they are being rewritten elsewhere;
# remove a line once its file has landed and been formatted.
excluded=(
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
  tidy)
    build=$(cd "${2:?the build folder, with compile_commands.json}" && pwd)
    stamps="$build/lint-stamps"
    committed=tools/tidy-clean.txt
    mkdir -p "$stamps"
    common=$( { clang-tidy --version; cat .clang-tidy; git ls-files -- 'src/*.h' | xargs cat; } | sha256sum | cut -d' ' -f1)
    declare -A known=()
    if [[ -f $committed ]]; then
      while read -r key f; do [[ -n ${f:-} ]] && known[$f]=$key; done <"$committed"
    fi
    pending=()
    clean=()
    while IFS= read -r f; do
      [[ $f == src/*.cpp ]] || continue
      key=$( { echo "$common"; cat "$f"; } | sha256sum | cut -d' ' -f1)
      stamp="$stamps/${f//\//_}.ok"
      if [[ ${known[$f]:-} == "$key" || (-f $stamp && $(<"$stamp") == "$key") ]]; then
        clean+=("$key $f")
      else
        pending+=("$f" "$key")
      fi
    done < <(cpp_files)
    status=0
    if ((${#pending[@]})); then
      echo "clang-tidy: $((${#pending[@]} / 2)) file(s)"
      jobs=$(nproc); ((jobs > 4)) && jobs=4
      printf '%s\n' "${pending[@]}" | xargs -n2 -P"$jobs" sh -c \
        'clang-tidy -p "$0" --quiet "$2" 2>/dev/null && echo "$3" > "$1/$(echo "$2" | tr / _).ok"' "$build" "$stamps" || status=$?
      for ((i = 0; i < ${#pending[@]}; i += 2)); do
        f=${pending[i]} key=${pending[i + 1]}
        stamp="$stamps/${f//\//_}.ok"
        [[ -f $stamp && $(<"$stamp") == "$key" ]] && clean+=("$key $f")
      done
    else
      echo "clang-tidy: nothing changed"
    fi
    # Only the keys of files that exist and are clean now: a file that was
    # removed, or changed and not yet clean, leaves the list.
    listed=$( ((${#clean[@]})) && printf '%s\n' "${clean[@]}" | sort -k2)
    if [[ ! -f $committed || $listed != "$(<"$committed")" ]] && [[ -w tools ]]; then
      printf '%s\n' "$listed" >"$committed.tmp" && mv "$committed.tmp" "$committed"
    fi
    exit "$status"
    ;;
  *) echo "usage: $0 files | format [--fix] | tidy BUILD_DIR" >&2; exit 2 ;;
esac
