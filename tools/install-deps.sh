#!/usr/bin/env bash
# Installs the Debian packages and npm modules the build and the tests need.
# Fast when everything is present: it only asks dpkg and compares a stamp.
#   tools/install-deps.sh          both
#   tools/install-deps.sh system   the Debian packages and the locale (what
#                                  CMake's configure step needs)
#   tools/install-deps.sh web      the npm modules: the build runs this as a
#                                  step of its own, so a fresh clone's npm ci
#                                  (better-sqlite3 compiles its SQLite) runs
#                                  beside the C++ compile instead of before it
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
what=${1:-all}
case $what in
  all | system | web) ;;
  *) echo "usage: $0 [system | web]" >&2; exit 2 ;;
esac

# Vite 8 and Vitest 4 need Node.js 20.19 or newer.
check_node() {
  local node_version
  node_version=$(node -p 'process.versions.node')
  if ! node -e 'const [a,b]=process.versions.node.split(".").map(Number); process.exit(a>20||(a===20&&b>=19)?0:1)'; then
    echo "Node.js $node_version é antigo demais: o build da interface precisa do Node.js 20.19 ou mais novo." >&2
    exit 1
  fi
}

install_web_modules() {
  local stamp="$here/web/node_modules/.kestrova-lock-stamp"
  # A developer's tree may link web/node_modules to another tree's modules:
  # npm ci would empty that other tree's folder, so a link is left alone.
  if [[ -L $here/web/node_modules ]]; then
    if [[ ! -f $stamp ]] || ! cmp -s "$here/web/package-lock.json" "$stamp"; then
      echo "web/node_modules é um link para os módulos de outra árvore: não os reinstalo (rode npm ci lá)." >&2
    fi
    return 0
  fi
  if [[ ! -f $stamp ]] || ! cmp -s "$here/web/package-lock.json" "$stamp"; then
    # No prebuilt better-sqlite3 can be fetched here (only the npm registry
    # is reached), so it compiles SQLite and its binding; node-gyp runs make
    # one job at a time unless JOBS says otherwise, and the two sources
    # compile side by side.
    (cd "$here/web" && JOBS=max npm ci --no-audit --no-fund)
    cp "$here/web/package-lock.json" "$stamp"
  else
    # The build compares the stamp's time with the lock file's: a checkout
    # that rewrote the same lock file must not run this step on every build.
    touch "$stamp"
  fi
}

if [[ $what == web ]]; then
  check_node
  install_web_modules
  exit 0
fi

packages=(
  build-essential cmake ninja-build pkg-config git
  libwebkit2gtk-4.1-dev libgtk-3-dev libsoup-3.0-dev libcairo2-dev
  libsqlite3-dev libbrotli-dev nlohmann-json3-dev libsodium-dev libssl-dev zlib1g-dev
  libcurl4-openssl-dev libcups2-dev googletest libgtest-dev libgmock-dev
  minisign openssl
  webkit2gtk-driver xvfb xauth dbus-x11 openbox wmctrl xdotool fonts-sora xdg-utils python3-gi gir1.2-gtk-3.0
  fonts-noto-color-emoji python3-fonttools
  cups cups-client chromium poppler-utils fonts-liberation desktop-file-utils
  locales clang-format clang-tidy procps
  lintian appstream
  nodejs npm
)

wanted=()
for p in "${packages[@]}"; do
  # node and npm may come from outside Debian; only ask apt when the commands are absent
  if [[ $p == nodejs ]] && command -v node >/dev/null; then continue; fi
  if [[ $p == npm ]] && command -v npm >/dev/null; then continue; fi
  wanted+=("$p")
done
# One dpkg query for all of them: a package it does not list as installed is missing.
installed=$(dpkg-query -W -f='${Package} ${db:Status-Status}\n' "${wanted[@]}" 2>/dev/null | awk '$2 == "installed" {print $1}' || true)
missing=()
for p in "${wanted[@]}"; do
  grep -qxF "$p" <<<"$installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Instalando pacotes: ${missing[*]}"
  if [[ $(id -u) -ne 0 ]]; then echo "Faltam pacotes e é preciso ser root para instalá-los: ${missing[*]}" >&2; exit 1; fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The shops run under pt_BR.UTF-8, where the system's messages come
# translated; the end-to-end tests run the program so, which needs the locale
# generated (a system-wide, one-time step).
if ! grep -qixE 'pt_BR\.utf-?8' <<<"$(locale -a 2>/dev/null || true)"; then
  if [[ $(id -u) -ne 0 ]]; then echo "Falta o locale pt_BR.UTF-8 e é preciso ser root para gerá-lo." >&2; exit 1; fi
  sed -i -E 's/^#[[:space:]]*(pt_BR\.UTF-8 UTF-8)/\1/' /etc/locale.gen
  grep -qxF 'pt_BR.UTF-8 UTF-8' /etc/locale.gen || echo 'pt_BR.UTF-8 UTF-8' >> /etc/locale.gen
  locale-gen
fi

check_node

[[ $what == system ]] || install_web_modules
