#!/usr/bin/env bash
# Removes a per-user install: exactly the files its install-manifest.txt
# lists, then the program folder when nothing else is left in it. The shop's
# data folder is never in the list and is skipped even if it were.
#
# Usage: tools/uninstall.sh [program folder]
# Without a folder: the default one, else the folder the kestrova-pdv
# command in ~/.local/bin leads to (an install made with another folder).
set -euo pipefail
# shellcheck source=tools/install-common.sh
source "$(dirname "$0")/install-common.sh" "${1:-}"

if [[ -z ${1:-} && ! -f $manifest && -L $command ]]; then
  linked=$(dirname "$(readlink -m -- "$command")")
  if [[ -f $linked/install-manifest.txt ]]; then
    # shellcheck source=tools/install-common.sh
    source "$(dirname "$0")/install-common.sh" "$linked"
  fi
fi
if [[ ! -f $manifest ]]; then
  echo "Nenhuma instalação do $product_name em $program_dir (falta $manifest)." >&2
  echo "Se instalou em outra pasta: make uninstall INSTALL_DIR=<a pasta>." >&2
  exit 1
fi

removed=0
folders=()
while IFS= read -r path; do
  [[ $path == /* && $path != "$manifest" ]] || continue
  if inside "$path" "$data_dir"; then
    echo "Mantido (dados da loja): $path"
    continue
  fi
  if [[ -L $path || -f $path ]]; then
    rm -f -- "$path"
    echo "Removido: $path"
    removed=$((removed + 1))
  fi
  folder=$(dirname -- "$path")
  while inside "$folder" "$program_dir" && [[ $folder != "$program_dir" ]]; do
    folders+=("$folder")
    folder=$(dirname -- "$folder")
  done
done < <(sed '/^#/d' "$manifest")
rm -f -- "$manifest"
echo "Removido: $manifest"

# The folders the install made for its files, deepest first, then the program
# folder; one that still holds something (an update's leftover, a file of
# the user's) stays, and is named.
if ((${#folders[@]})); then
  while IFS= read -r folder; do
    rmdir -- "$folder" 2>/dev/null || true
  done < <(printf '%s\n' "${folders[@]}" | sort -ru)
fi
rmdir -- "$program_dir" 2>/dev/null || true
if [[ -d $program_dir ]]; then
  echo "A pasta $program_dir não ficou vazia e foi mantida; nela:"
  find "$program_dir" -mindepth 1 -maxdepth 2 -printf '  %P\n' | head -20 || true
fi

refresh_desktop_caches
echo "$product_name removido ($((removed + 1)) arquivos). Os dados da loja em $data_dir não foram tocados."
