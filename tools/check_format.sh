#!/usr/bin/env bash
# Fails when a C++ file differs from the format .clang-format gives.
set -euo pipefail
cd "$(dirname "$0")/.."
git ls-files -co --exclude-standard '*.cpp' '*.h' | while read -r f; do [ -f "$f" ] && echo "$f"; done |
    xargs -P "$(nproc)" -n 40 clang-format --dry-run -Werror
echo "format: ok"
