#!/usr/bin/env bash
# The machine-wide .deb, made by CPack from the built tree into a folder of
# its own: the files at their places under /usr with their modes (the
# program and its extension beside it, the marker that hands updates to the
# package, the command, the menu entry and icons) and nothing else; control
# fields that let apt install it on a stock Debian (the runtime libraries
# and Chromium among the dependencies); a desktop entry that validates and
# names the installed program; a packaged (stripped) program that starts and
# finds its extension.
#
# Usage: package_test.sh <build folder>
# shellcheck source=tests/install/lib.sh
source "$(dirname "$0")/lib.sh"
build=$(cd "${1:?usage: package_test.sh <build folder>}" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

if ! out=$(cpack --config "$build/CPackConfig.cmake" -B "$tmp/out" 2>&1); then
  echo "$out" >&2
  fail "cpack failed"
  finish
fi
debs=("$tmp"/out/*.deb)
check_equal "one package is made" 1 "${#debs[@]}"
deb=${debs[0]}
arch=$(dpkg --print-architecture)
version=$(node -p 'require(process.argv[1]).version' "$src_dir/config/app.json")
check_equal "the package file's name" "${package_name}_${version}_$arch.deb" "$(basename "$deb")"

# ---- contents: path, mode and link target of every entry that is not a folder -----
program_dir=/usr/lib/$package_name
expected=(
  "$program_dir/$package_name -rwxr-xr-x"
  "$program_dir/package-managed -rw-r--r--"
  "/usr/bin/$package_name lrwxrwxrwx -> $program_dir/$package_name"
  "/usr/share/applications/$identifier.desktop -rw-r--r--"
)
for size in "${icon_sizes[@]}"; do
  expected+=("/usr/share/icons/hicolor/${size}x$size/apps/$identifier.png -rw-r--r--")
done
# dpkg-deb -c: mode owner size date time path [-> target]
actual=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { line = substr($6, 2) " " $1; for (i = 7; i <= NF; i++) line = line " " $i; print line }' | sort)
check_equal "the package holds exactly the installed layout" "$(printf '%s\n' "${expected[@]}" | sort)" "$actual"
check_equal "the owner of every entry" root/root "$(dpkg-deb -c "$deb" | awk '{print $2}' | sort -u)"
check_equal "the marker is empty" 0 "$(dpkg-deb -c "$deb" | awk '$6 == "./usr/lib/'"$package_name"'/package-managed" {print $3}')"

# ---- control fields ------------------------------------------------------------------
field() {
  dpkg-deb -f "$deb" "$1"
}
check_equal "Package" "$package_name" "$(field Package)"
check_equal "Version" "$version" "$(field Version)"
check_equal "Architecture" "$arch" "$(field Architecture)"
check "a maintainer is named" test -n "$(field Maintainer)"
check "a description is given" test -n "$(field Description)"
depends=$(field Depends)
for needed in libwebkit2gtk-4.1-0 libgtk-3-0 libsqlite3-0 libsodium23 libcurl4 libcups2 libbrotli1 libssl3 chromium; do
  check "Depends names $needed ($depends)" grep -qE "(^|, )$needed( |,|$)" <<<"$depends"
done

# ---- what the menu entry starts ------------------------------------------------------
dpkg-deb -x "$deb" "$tmp/root"
entry=$tmp/root/usr/share/applications/$identifier.desktop
check "the desktop entry validates: $(desktop-file-validate "$entry" 2>&1)" desktop-file-validate "$entry"
check_equal "the entry starts the installed program" "Exec=$program_dir/$package_name" "$(grep '^Exec=' "$entry")"
strip -o "$tmp/stripped" "$build/$package_name"
check "the packaged program is the built one, stripped" cmp -s "$tmp/stripped" "$tmp/root$program_dir/$package_name"

# Stripped and unpacked, it still starts and finds its extension.
mkdir -p "$tmp/home" "$tmp/runtime" && chmod 0700 "$tmp/runtime"
export HOME=$tmp/home XDG_RUNTIME_DIR=$tmp/runtime XDG_CONFIG_HOME=$tmp/home/.config XDG_CACHE_HOME=$tmp/home/.cache
check "the packaged program, started, reaches its page's host" start_installed "$tmp/root$program_dir/$package_name" "$tmp/data"

finish
