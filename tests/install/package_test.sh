#!/usr/bin/env bash
# The machine-wide .deb, made by CPack from the built tree into a folder of
# its own: the files at their places under /usr with their modes (the
# program and its extension beside it, the marker that hands updates to the
# package, the command, the menu entry and icons) and nothing else; control
# fields that let apt install it on a stock Debian (the runtime libraries
# and Chromium among the dependencies); a desktop entry that validates and
# names the installed program; a packaged (stripped) program that starts and
# finds its extension. Then what Debian asks of a package: lintian finds no
# error or warning, the software centres' description validates, the
# program is linked with the hardening flags, and the version is the build's.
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
base_version=$(node -p 'require(process.argv[1]).version' "$src_dir/config/app.json")
version=$(cat "$build/install/described/package-version")
check "the package's version is the program's followed by the build's time ($version)" \
  grep -qE "^${base_version//./\\.}\+[0-9]{14}\$" <<<"$version"
check_equal "the package file's name" "${package_name}_${version}_$arch.deb" "$(basename "$deb")"

# ---- contents: path, mode and link target of every entry that is not a folder -----
program_dir=/usr/lib/$package_name
expected=(
  "$program_dir/$package_name -rwxr-xr-x"
  "$program_dir/package-managed -rw-r--r--"
  "/usr/bin/$package_name lrwxrwxrwx -> ../lib/$package_name/$package_name"
  "/usr/share/applications/$identifier.desktop -rw-r--r--"
  "/usr/share/doc/$package_name/changelog.gz -rw-r--r--"
  "/usr/share/doc/$package_name/copyright -rw-r--r--"
)
while IFS= read -r file; do
  expected+=("/usr/share/$file -rw-r--r--")
done < <(desktop_files)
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

# ---- what Debian asks of a package -----------------------------------------------------
# lintian's default profile: no error and no warning (its notes are not asked for).
if ! out=$(lintian --fail-on error,warning "$deb" 2>&1); then
  fail "lintian finds faults in the package: $out"
fi
metainfo=$tmp/root/usr/share/metainfo/$identifier.metainfo.xml
check "the software centres' description validates: $(appstreamcli validate --no-net "$metainfo" 2>&1)" \
  appstreamcli validate --no-net "$metainfo"
check "the description names the menu entry" grep -qF "<launchable type=\"desktop-id\">$identifier.desktop</launchable>" "$metainfo"
check "the description's release is the package's version" grep -qF "<release version=\"$version\"" "$metainfo"
check "the changelog's entry is the package's version" \
  grep -qF "$package_name ($version)" <(gzip -dc "$tmp/root/usr/share/doc/$package_name/changelog.gz")
check "the manual page reads without a warning: $(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$tmp/root/usr/share/man/man1/$package_name.1.gz" 2>&1 >/dev/null)" \
  test -z "$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$tmp/root/usr/share/man/man1/$package_name.1.gz" 2>&1 >/dev/null)"
check "the scalable icon is an SVG drawing" grep -q "<svg" "$tmp/root/usr/share/icons/hicolor/scalable/apps/$identifier.svg"
for size in "${icon_sizes[@]}"; do
  icon=$tmp/root/usr/share/icons/hicolor/${size}x$size/apps/$identifier.png
  check_equal "the $size-pixel icon's size" "PNG image data, $size x $size" "$(file -b "$icon" | cut -d, -f1,2)"
done
# Hardened: relocations read-only and bound at start, fortified libc calls.
# The extension the program carries is the build's own library, so that one is read.
for elf in "$tmp/root$program_dir/$package_name" "$build/webext/libkestrova-webext.so"; do
  check "$elf has a read-only relocation table (relro)" grep -q GNU_RELRO <(readelf -lW "$elf")
  check "$elf binds its symbols at start (bindnow)" grep -qE 'BIND_NOW|FLAGS_1.*NOW' <(readelf -dW "$elf")
done
check "the program calls the fortified libc functions" grep -qE '__[a-z]+_chk' <(readelf --dyn-syms -W "$tmp/root$program_dir/$package_name")

# Stripped and unpacked, it still starts and finds its extension.
mkdir -p "$tmp/home" "$tmp/runtime" && chmod 0700 "$tmp/runtime"
export HOME=$tmp/home XDG_RUNTIME_DIR=$tmp/runtime XDG_CONFIG_HOME=$tmp/home/.config XDG_CACHE_HOME=$tmp/home/.cache
check "the packaged program, started, reaches its page's host" start_installed "$tmp/root$program_dir/$package_name" "$tmp/data"

finish
