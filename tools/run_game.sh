#!/usr/bin/env bash
# Installs what is missing, builds the optimised game and runs it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/install_deps.sh"
cd "$root"
cmake --preset game >/dev/null
cmake --build --preset game
exec build/release/game/game "$@"
