#!/usr/bin/env bash
# Starts the program; without a display it explains how to get one.
set -euo pipefail
bin=$1
if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} ]]; then
  echo "Kestrova PDV precisa de uma tela gráfica (DISPLAY não definido)." >&2
  echo "Sem monitor, use um servidor virtual: xvfb-run -a $bin" >&2
  exit 1
fi
exec "$bin"
