#!/usr/bin/env bash
# Installs the built program for the user who runs it, no root needed:
# the program and its web-process extension in a folder of the user's (so an
# update can replace the program), the menu entry and icons in the user's
# data folder, and the command in ~/.local/bin. Every file it puts is listed
# in install-manifest.txt in the program folder, which tools/uninstall.sh
# reads. Run again, it replaces the installed copy, unless the installed
# program is newer than the build (it updates itself): FORCE=1 in the
# environment puts the older one back all the same. The program goes in
# stripped: the debugging information stays in the build.
#
# Usage: [FORCE=1] tools/install.sh <build folder> [program folder]
set -euo pipefail
build=${1:?usage: tools/install.sh <build folder> [program folder]}
# shellcheck source=tools/install-common.sh
source "$(dirname "$0")/install-common.sh" "${2:-}"

fail() {
  echo "$*" >&2
  exit 1
}

install_script=$build/install/cmake_install.cmake
[[ -f $install_script && -x $build/$package_name ]] || fail "Nada compilado em $build: rode antes make build."

if [[ $(id -u) -eq 0 && $(stat -c %u -- "$HOME" 2>/dev/null || echo 0) -ne 0 ]]; then
  fail "Como root, a instalação iria para a pasta de outro usuário ($HOME) com arquivos do root, que as atualizações não conseguiriam trocar.
Rode make install como o usuário da loja, ou instale o pacote .deb (make package) para todos."
fi
if inside "$program_dir" "$data_dir" || inside "$data_dir" "$program_dir"; then
  fail "A pasta do programa ($program_dir) não pode ser a pasta de dados da loja ($data_dir), nem ficar dentro dela ou contê-la."
fi
# The menu entry names the program by its path; these it could not carry.
if [[ $program_dir =~ [\"\`\$\\%[:cntrl:]] ]]; then
  fail "A pasta $program_dir tem um caractere que a entrada do menu não aceita (\" \` \$ \\ % ou de controle)."
fi
if [[ -e $command && ! -L $command ]]; then
  fail "Já existe $command e não é o atalho deste programa; remova-o ou renomeie-o antes de instalar."
fi

# The version a program names with --version, or nothing (a build from before
# the option). It runs without a display and with folders of its own, so
# such an older build can neither open a window nor touch the shop's data.
program_version() {
  local scratch out
  [[ -x $1 ]] || return 0
  scratch=$(mktemp -d)
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY HOME="$scratch" XDG_DATA_HOME="$scratch/data" \
    XDG_CONFIG_HOME="$scratch/config" XDG_CACHE_HOME="$scratch/cache" XDG_RUNTIME_DIR="$scratch" \
    timeout 10 "$1" --version </dev/null 2>/dev/null) || true
  rm -rf "$scratch"
  grep -oE '[0-9]+(\.[0-9]+)+' <<<"$out" | head -1 || true
}
installed_version=$(program_version "$program")
if [[ -n $installed_version ]]; then
  built_version=$(program_version "$build/$package_name")
  built_version=${built_version:-$(node -p 'require(process.argv[1]).version' "$here/config/app.json")}
  if dpkg --compare-versions "$installed_version" gt "$built_version"; then
    if [[ ${FORCE:-} != 1 ]]; then
      fail "A versão instalada ($installed_version, em $program) é mais nova que a compilada em $build ($built_version): o programa provavelmente já se atualizou sozinho. Nada foi alterado.
Para ficar com a instalada, não é preciso fazer nada. Para voltar mesmo assim à versão $built_version, rode make install FORCE=1 (uma versão mais antiga pode não abrir os dados gravados pela mais nova)."
    fi
    echo "Instalando a versão $built_version sobre a $installed_version, mais nova, como pedido (FORCE=1)."
  fi
fi

mkdir -p "$program_dir" || fail "Não foi possível criar $program_dir."
[[ -w $program_dir ]] || fail "Sem permissão de escrita em $program_dir: as atualizações não poderiam trocar o programa."

listed=$(mktemp "$program_dir/.install-manifest.XXXXXX")
log=$(mktemp)
trap 'rm -f "$listed" "$log"' EXIT

# Each component at its own root (cmake/linux/CMakeLists.txt). The install
# script of that folder alone: the top-level one writes into the build tree.
install_component() {
  if ! cmake -DCMAKE_INSTALL_COMPONENT="$1" -DCMAKE_INSTALL_PREFIX="$2" -DCMAKE_INSTALL_DO_STRIP=1 \
      -DKESTROVA_PROGRAM="$program" -DKESTROVA_MANIFEST="$listed" -P "$install_script" >"$log" 2>&1; then
    cat "$log" >&2
    fail "A instalação parou (acima, o que falhou)."
  fi
}
install_component program "$program_dir"
install_component menu "$data_home"
install_component command "$command_dir"

# What an earlier install put and this one did not is removed, so the list
# stays exactly what is on disk.
if [[ -f $manifest ]]; then
  sed '/^#/d' "$manifest" | sort -u | comm -23 - <({ cat "$listed"; echo "$manifest"; } | sort -u) | while IFS= read -r stale; do
    [[ $stale == /* ]] || continue
    inside "$stale" "$data_dir" && continue
    if [[ -f $stale || -L $stale ]]; then rm -f -- "$stale" && echo "Removido (da instalação anterior): $stale"; fi
  done
fi
{
  echo "# $product_name: os arquivos desta instalação, que make uninstall remove."
  echo "# Os dados da loja ficam em $data_dir e nunca são removidos."
  cat "$listed"
  echo "$manifest"
} >"$manifest"
chmod 0644 "$manifest"

refresh_desktop_caches

echo "$product_name instalado:"
echo "  programa:  $program"
echo "  menu:      $applications_dir/$identifier.desktop"
echo "  comando:   $command"
echo "  dados:     $data_dir (não fazem parte da instalação)"
echo "Abra \"$product_name\" pelo menu de aplicativos. As atualizações trocam o programa nesta pasta."
if [[ $(id -u) -eq 0 ]]; then
  echo "Instalado só para o root; para todos os usuários da máquina, use o pacote .deb (make package)."
fi
case ":$PATH:" in
  *":$command_dir:"*) ;;
  *)
    echo "Aviso: $command_dir não está no PATH deste terminal, então o comando $package_name ainda não funciona aqui."
    echo "  No Debian, a pasta entra no PATH no próximo login; ou chame $command pelo caminho completo."
    ;;
esac
