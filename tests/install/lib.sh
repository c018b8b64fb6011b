# shellcheck shell=bash disable=SC2034  # sets names for the script that sources it
# Sourced by the install tests: a failure count that does not stop at the
# first fault, so one run names every fault it finds.
set -uo pipefail

failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# check <what must hold> <command...>
check() {
  local what=$1
  shift
  "$@" || fail "$what"
}

# check_equal <what> <expected> <actual>
check_equal() {
  [[ $2 == "$3" ]] || fail "$1: expected [$2], got [$3]"
}

# check_mode <file> <octal mode>
check_mode() {
  local mode
  mode=$(stat -c %a -- "$1" 2>/dev/null) || {
    fail "$1 is missing"
    return
  }
  check_equal "mode of $1" "$2" "$mode"
}

finish() {
  if ((failures)); then
    echo "$failures fault(s)" >&2
    exit 1
  fi
  echo "all checks held"
}

# The program's data folder receives the page's store once the page has
# reached the host through the web-process extension: without the extension
# the host alone writes only its log and the web view's folders.
page_reached_host() {
  [[ -n $(find "$1" -mindepth 1 -maxdepth 1 ! -name logs ! -name 'webview*' -print -quit 2>/dev/null) ]]
}

# Starts an installed program (or the command leading to it) on a virtual
# display and a session bus of its own (both end with it), with the data
# home $2; answers whether its page reached the host.
start_installed() {
  local command=$1 data=$2/$identifier log
  log=$(mktemp)
  setsid env XDG_DATA_HOME="$2" NO_AT_BRIDGE=1 GST_PLUGIN_FEATURE_RANK=jackaudiosink:NONE LIBGL_ALWAYS_SOFTWARE=1 WEBKIT_DISABLE_COMPOSITING_MODE=1 \
    dbus-run-session -- xvfb-run -a -s "-screen 0 1280x800x24" "$command" >"$log" 2>&1 &
  local pid=$! reached=1
  for _ in $(seq 1 240); do
    if page_reached_host "$data"; then
      reached=0
      break
    fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.25
  done
  kill -TERM -- "-$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  if ((reached)); then
    echo "--- the program's output:" >&2
    cat "$log" >&2
  fi
  rm -f "$log"
  return $reached
}

# The names the build is made from.
src_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
{
  read -r identifier
  read -r package_name
} < <(node -e '
  const app = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
  console.log(app.identifier + "\n" + app.package.packageName);
' "$src_dir/config/app.json")
icon_sizes=(16 32 48 64 128 256 512)

# The desktop files an install puts beside the menu entry, relative to the
# data root (~/.local/share or /usr/share): the icon theme's, the manual page,
# the software centres' description.
desktop_files() {
  local size
  for size in "${icon_sizes[@]}"; do
    echo "icons/hicolor/${size}x$size/apps/$identifier.png"
  done
  echo "icons/hicolor/scalable/apps/$identifier.svg"
  echo "man/man1/$package_name.1.gz"
  echo "metainfo/$identifier.metainfo.xml"
}
