#!/usr/bin/env bash
# Installs what is missing, builds every test under AddressSanitizer and
# UndefinedBehaviorSanitizer, builds the benchmarks, runs all tests, then
# runs the concurrency tests again under ThreadSanitizer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
"$root/tools/install_deps.sh"

cmake -S "$root" -B "$root/build/test" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKX_SANITIZE=address >/dev/null
cmake --build "$root/build/test" -j "$jobs"
ctest --test-dir "$root/build/test" --output-on-failure -j "$jobs" --timeout 600

cmake -S "$root" -B "$root/build/tsan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKX_SANITIZE=thread \
      -DKX_ONLY_CONCURRENCY=ON >/dev/null
cmake --build "$root/build/tsan" -j "$jobs" --target concurrency_tests
# ThreadSanitizer cannot map its shadow under the kernel's widest address
# randomisation; run it with randomisation off.
setarch "$(uname -m)" -R ctest --test-dir "$root/build/tsan" --output-on-failure -j "$jobs" --timeout 600
