#!/usr/bin/env bash
# The per-user install from the built tree, as a shop's user runs it, in a
# home of its own: every file in place with its mode, a menu entry that
# validates and names the installed program, a start through the command
# that reaches the host, a second install that replaces the first, and an
# uninstall that removes exactly what was put and leaves the shop's data as
# it was. Then the installs it must refuse, an older build over a newer
# installed program among them unless forced. Nothing is rebuilt: the install
# copies what the build tree holds, stripped.
#
# Usage: per_user_test.sh <build folder>
# shellcheck source=tests/install/lib.sh
source "$(dirname "$0")/lib.sh"
build=$(cd "${1:?usage: per_user_test.sh <build folder>}" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# The build's files as the install must put them: stripped.
mkdir -p "$tmp/stripped"
strip -o "$tmp/stripped/program" "$build/$package_name"

# A fresh user: home, XDG folders, and a PATH without ~/.local/bin.
# Sets HOME and data_home; XDG_DATA_HOME only when $1 is given.
new_user() {
  local root=$tmp/$2
  mkdir -p "$root/home" "$root/runtime"
  chmod 0700 "$root/runtime"
  export HOME=$root/home XDG_RUNTIME_DIR=$root/runtime
  export XDG_CONFIG_HOME=$root/home/.config XDG_CACHE_HOME=$root/home/.cache
  if [[ -n $1 ]]; then
    export XDG_DATA_HOME=$1
    data_home=$1
  else
    unset XDG_DATA_HOME
    data_home=$HOME/.local/share
  fi
  export PATH=/usr/local/bin:/usr/bin:/bin
}

# Everything about a folder that an uninstall must not change.
snapshot() {
  (cd "$1" && find . -printf '%p %y %s %m %T@\n' | sort && find . -type f -exec sha256sum {} + | sort)
}

# The shop's data as a previous run would have left it.
plant_data() {
  mkdir -p "$1/logs" "$1/backups"
  head -c 4096 /dev/urandom >"$1/store.sqlite"
  echo "[2025-01-02][10:00:00][kestrova_pdv_lib][INFO] started" >"$1/logs/kestrova-pdv.log"
  head -c 1024 /dev/urandom >"$1/backups/backup-1.zip"
}

# Runs the install or the uninstall as a user would: through make (without
# letting it build) or the script itself.
run_install() {
  local how=$1 dir=$2
  if [[ $how == make ]]; then
    make -s -C "$src_dir" -o build install BUILD_DIR="$build" INSTALL_DIR="$dir"
  else
    "$src_dir/tools/install.sh" "$build" ${dir:+"$dir"}
  fi
}
run_uninstall() {
  local how=$1 dir=$2
  if [[ $how == make ]]; then
    make -s -C "$src_dir" uninstall INSTALL_DIR="$dir"
  else
    "$src_dir/tools/uninstall.sh" ${dir:+"$dir"}
  fi
}

# The value of a key of the desktop entry, quotes of a quoted Exec removed.
entry_value() {
  sed -n "s/^$2=//p" "$1" | head -1 | sed 's/^"\(.*\)"$/\1/'
}

# ---- installs that must work -----------------------------------------------------
# name | XDG_DATA_HOME | program folder given | run through
cases=(
  "the default folders|||script"
  "a data home elsewhere and a program folder with a space|@/data|@/opt/Kestrova PDV|make"
)
n=0
for row in "${cases[@]}"; do
  n=$((n + 1))
  IFS='|' read -r name xdg given how <<<"$row"
  echo "== $name"
  xdg=${xdg//@/$tmp/$n}
  given=${given//@/$tmp/$n}
  new_user "$xdg" "$n"
  program_dir=${given:-$data_home/$package_name}
  program=$program_dir/$package_name
  entry=$data_home/applications/$identifier.desktop
  command=$HOME/.local/bin/$package_name
  manifest=$program_dir/install-manifest.txt
  data_dir=$data_home/$identifier
  plant_data "$data_dir"
  before=$(snapshot "$data_dir")

  out=$(run_install "$how" "$given" 2>&1) || fail "$name: the install failed: $out"

  # The program, stripped: one file that carries its web-process extension.
  check "$name: the program is the built one, stripped" cmp -s "$tmp/stripped/program" "$program"
  check_mode "$program" 755
  check "$name: nothing is installed beside the program" test ! -e "$program_dir/webext"
  check_equal "$name: the program folder belongs to the user (updates replace the program there)" \
    "$(id -u)" "$(stat -c %u "$program_dir")"
  check "$name: a per-user install carries no package marker" test ! -e "$program_dir/package-managed"

  # The menu.
  check_mode "$entry" 644
  check "$name: the desktop entry validates: $(desktop-file-validate "$entry" 2>&1)" desktop-file-validate "$entry"
  check_equal "$name: the entry starts the installed program" "$program" "$(entry_value "$entry" Exec)"
  check_equal "$name: the entry's icon is the installed one" "$identifier" "$(entry_value "$entry" Icon)"
  icons=()
  while IFS= read -r file; do
    icons+=("$data_home/$file")
    check_mode "$data_home/$file" 644
  done < <(desktop_files)

  # The command, a link through which the program still sees its folder.
  check "$name: the command is a link" test -L "$command"
  check_equal "$name: the command leads to the program" "$program" "$(readlink "$command")"
  check "$name: the install says ~/.local/bin is not on PATH" grep -q "$HOME/.local/bin não está no PATH" <<<"$out"

  # The list the uninstall reads is exactly what was put.
  expected=$(printf '%s\n' "$program" "$entry" "${icons[@]}" "$command" "$manifest" | sort)
  check_equal "$name: the manifest lists what the install put" "$expected" "$(sed '/^#/d' "$manifest" | sort)"

  # A real start through the command, with its own data folder.
  check "$name: the program started through the command reaches its page's host" \
    start_installed "$command" "$tmp/$n/start-data"

  # Installed again (an icon an earlier version put is now gone from the list).
  stale=$data_home/icons/hicolor/192x192/apps/$identifier.png
  mkdir -p "$(dirname "$stale")" && cp "${icons[0]}" "$stale" && echo "$stale" >>"$manifest"
  out=$(run_install "$how" "$given" 2>&1) || fail "$name: the second install failed: $out"
  check "$name: the second install removes what the first put and it no longer does" test ! -e "$stale"
  check_equal "$name: the manifest after the second install" "$expected" "$(sed '/^#/d' "$manifest" | sort)"

  # Removed: everything listed, the program folder, and nothing of the data.
  # An install made with its own folder is found through the command.
  out=$(run_uninstall "$how" "" 2>&1) || fail "$name: the uninstall failed: $out"
  while IFS= read -r path; do
    check "$name: the uninstall removed $path" test ! -e "$path" -a ! -L "$path"
    check "$name: the uninstall says it removed $path" grep -qF "Removido: $path" <<<"$out"
  done <<<"$expected"
  check "$name: the uninstall removed the program folder" test ! -e "$program_dir"
  check_equal "$name: the shop's data is untouched" "$before" "$(snapshot "$data_dir")"
  if out=$("$src_dir/tools/uninstall.sh" 2>&1); then fail "$name: a second uninstall reported success"; fi
  check "$name: a second uninstall says there is nothing installed" grep -q "Nenhuma instalação" <<<"$out"
done

# ---- installs that must be refused, leaving nothing behind ------------------------
echo "== refusals"
# name | program folder (@ = the data home) | message part
refusals=(
  "the data folder itself|@/$identifier|pasta de dados da loja"
  "a folder inside the data folder|@/$identifier/programa|pasta de dados da loja"
  "a folder holding the data folder|@|pasta de dados da loja"
  "a folder the menu entry cannot name|$tmp/refused/a\$b|caractere que a entrada do menu não aceita"
)
for row in "${refusals[@]}"; do
  IFS='|' read -r name given message <<<"$row"
  new_user "" refused
  given=${given//@/$data_home}
  plant_data "$data_home/$identifier"
  before=$(snapshot "$data_home")
  if out=$("$src_dir/tools/install.sh" "$build" "$given" 2>&1); then
    fail "refusal, $name: the install went ahead"
  fi
  check "refusal, $name: says why ($out)" grep -qF "$message" <<<"$out"
  check_equal "refusal, $name: nothing was written" "$before" "$(snapshot "$data_home")"
  check "refusal, $name: no program folder was made" test ! -e "$given/$package_name"
  check "refusal, $name: no command was made" test ! -e "$HOME/.local/bin/$package_name"
  rm -rf "$tmp/refused"
done

new_user "" refused
mkdir -p "$HOME/.local/bin" && echo '#!/bin/sh' >"$HOME/.local/bin/$package_name"
if "$src_dir/tools/install.sh" "$build" >/dev/null 2>&1; then fail "refusal: a command of the user's own was replaced"; fi
check_equal "refusal: the user's own command is kept" '#!/bin/sh' "$(cat "$HOME/.local/bin/$package_name")"
check "refusal: no program folder after refusing over the user's command" test ! -e "$data_home/$package_name"
rm -rf "$tmp/refused"

# ---- an older build over a newer installed program (it updated itself) -------------
echo "== the installed version"
# installed program's version | FORCE | the install goes ahead | what it says
versions=(
  "999.0.0||no|make install FORCE=1"
  "999.0.0|1|yes|como pedido (FORCE=1)"
  "0.0.1||yes|instalado"
)
for row in "${versions[@]}"; do
  IFS='|' read -r installed force goes message <<<"$row"
  name="installed $installed, FORCE=${force:-unset}"
  new_user "" version
  program=$data_home/$package_name/$package_name
  mkdir -p "$(dirname "$program")"
  # shellcheck disable=SC2016  # $1 is the fake program's own argument
  printf '#!/bin/sh\n[ "$1" = --version ] && echo "Kestrova PDV %s" && exit 0\nexit 1\n' "$installed" >"$program"
  chmod 755 "$program"
  cp "$program" "$tmp/installed"
  if out=$(make -s -C "$src_dir" -o build install BUILD_DIR="$build" FORCE="$force" 2>&1); then went=yes; else went=no; fi
  check_equal "$name: the install goes ahead ($out)" "$goes" "$went"
  check "$name: says so ($out)" grep -qF "$message" <<<"$out"
  if [[ $goes == yes ]]; then
    check "$name: the build's program is installed" cmp -s "$tmp/stripped/program" "$program"
  else
    check "$name: the installed program is kept" cmp -s "$tmp/installed" "$program"
    check "$name: nothing else is installed" test ! -e "$HOME/.local/bin/$package_name"
  fi
  rm -rf "$tmp/version"
done

if (($(id -u) == 0)); then
  new_user "" refused
  chown 65534 "$HOME"
  if out=$("$src_dir/tools/install.sh" "$build" 2>&1); then fail "refusal: root installed into another user's home"; fi
  check "refusal: root into another user's home says why" grep -q "pasta de outro usuário" <<<"$out"
fi

finish
