# shellcheck shell=bash disable=SC2034  # sets names for the script that sources it
# Sourced by tools/install.sh and tools/uninstall.sh: the names and folders a
# per-user install uses, worked out once for both.
#
# Sets: identifier, package_name, product_name (config/app.json); data_home
# (the user's XDG data folder), data_dir (the program's data, never touched
# by either script), program_dir (where the program goes: $1 when given,
# else $data_home/<package name>), applications_dir, icons_dir, command_dir,
# command, program, manifest.

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
{
  read -r identifier
  read -r package_name
  read -r product_name
} < <(node -e '
  const app = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
  console.log([app.identifier, app.package.packageName, app.productName].join("\n"));
' "$here/config/app.json")

# The base-directory rules: a relative XDG_DATA_HOME is invalid and ignored.
data_home=${XDG_DATA_HOME:-}
[[ $data_home == /* ]] || data_home=$HOME/.local/share
data_home=$(realpath -m -- "$data_home")
data_dir=$data_home/$identifier

program_dir=${1:-$data_home/$package_name}
# Relative to where make was started; links resolved as /proc/self/exe will
# resolve them, so the menu entry names the path the program sees.
program_dir=$(realpath -m -- "$program_dir")
program=$program_dir/$package_name
manifest=$program_dir/install-manifest.txt

applications_dir=$data_home/applications
icons_dir=$data_home/icons/hicolor
command_dir=$HOME/.local/bin
command=$command_dir/$package_name

# Whether path is folder or lies inside it.
inside() {
  [[ $1 == "$2" || $1 == "$2"/* ]]
}

# The menu and the icon theme read the folders again on their own; their
# caches only speed that up, so a missing tool or a failed refresh is no
# error. A cache is refreshed only where one already exists: one made here
# would outlive an uninstall (and, for icons, keep showing ours).
refresh_desktop_caches() {
  if command -v update-desktop-database >/dev/null && [[ -f $applications_dir/mimeinfo.cache ]]; then
    update-desktop-database -q "$applications_dir" 2>/dev/null || true
  fi
  if command -v gtk-update-icon-cache >/dev/null && [[ -f $icons_dir/icon-theme.cache ]]; then
    gtk-update-icon-cache -q -t -f "$icons_dir" 2>/dev/null || true
  fi
}
