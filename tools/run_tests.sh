#!/usr/bin/env bash
# Installs what is missing, then: runs the concurrency tests under
# ThreadSanitizer, runs every fuzz target briefly (clang's libFuzzer) over
# its committed corpus, and last builds everything under AddressSanitizer and
# UndefinedBehaviorSanitizer (benchmarks are built, not run) and runs all
# tests with CTest.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
"$root/tools/install_deps.sh"

cmake -S "$root" -B "$root/build/tsan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKX_SANITIZE=thread \
      -DKX_ONLY_CONCURRENCY=ON >/dev/null
cmake --build "$root/build/tsan" -j "$jobs" --target concurrency_tests
# ThreadSanitizer cannot map its shadow under the kernel's widest address
# randomisation; run it with randomisation off.
setarch "$(uname -m)" -R ctest --test-dir "$root/build/tsan" --output-on-failure -j "$jobs" --timeout 600

fuzzers=("$root"/fuzz/*_fuzz.cpp)
if [ -e "${fuzzers[0]}" ]; then
  CC=clang CXX=clang++ cmake -S "$root" -B "$root/build/fuzz" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
        -DKX_SANITIZE=fuzzer >/dev/null
  cmake --build "$root/build/fuzz" -j "$jobs"
  seconds=${KX_FUZZ_SECONDS:-15}
  for src in "${fuzzers[@]}"; do
    name=$(basename "$src" .cpp)
    work="$root/build/fuzz/corpus/$name"
    mkdir -p "$work"
    seeds=()
    [ -d "$root/fuzz/corpus/$name" ] && seeds=("$root/fuzz/corpus/$name")
    echo "fuzzing $name for ${seconds}s"
    "$root/build/fuzz/fuzz/$name" -max_total_time="$seconds" "$work" "${seeds[@]}" \
        >"$root/build/fuzz/$name.log" 2>&1 || { tail -n 40 "$root/build/fuzz/$name.log"; exit 1; }
  done
fi

cmake -S "$root" -B "$root/build/test" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKX_SANITIZE=address >/dev/null
cmake --build "$root/build/test" -j "$jobs"
ctest --test-dir "$root/build/test" --output-on-failure -j "$jobs" --timeout 600
