#!/usr/bin/env bash
# Installs what is missing, then: checks the layering of the libraries and
# the code format, runs the concurrency tests under ThreadSanitizer, runs
# the fuzz targets within one shared time budget (clang's libFuzzer), and
# last builds everything under AddressSanitizer and UndefinedBehaviorSanitizer
# (benchmarks are built, not run) and runs all tests with CTest.
#   KX_FUZZ_SECONDS  total fuzzing time shared by all targets (default 40)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
"$root/tools/install_deps.sh"
cd "$root"

python3 tools/check_layers.py
tools/check_format.sh

cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$jobs"
# ThreadSanitizer cannot map its shadow under the kernel's widest address
# randomisation; run it with randomisation off.
setarch "$(uname -m)" -R ctest --preset tsan -j "$jobs"

fuzzers=(fuzz/*_fuzz.cpp)
if [ -e "${fuzzers[0]}" ]; then
  cmake --preset fuzz >/dev/null
  cmake --build --preset fuzz -j "$jobs"
  # The targets run side by side, one per processor, sharing the budget.
  budget=${KX_FUZZ_SECONDS:-40}
  each=$(( budget * jobs / ${#fuzzers[@]} ))
  [ "$each" -ge 1 ] || each=1
  echo "fuzzing ${#fuzzers[@]} targets, ${each}s each, $jobs at a time (logs in build/fuzz/*.log)"
  fuzz_one() {
    local name=$1 each=$2
    # A fresh folder each run: an ever-growing one would make every later
    # run replay more inputs before fuzzing starts.
    local work="build/fuzz/corpus/$name"
    rm -rf "$work"
    mkdir -p "$work"
    local seeds=()
    [ -d "fuzz/corpus/$name" ] && seeds=("fuzz/corpus/$name")
    # fuzz/<name>.options: extra libFuzzer flags (dictionary, input length).
    local options=()
    [ -f "fuzz/$name.options" ] && read -r -a options < "fuzz/$name.options"
    "build/fuzz/fuzz/$name" -max_total_time="$each" -artifact_prefix="build/fuzz/$name-" "${options[@]}" \
        "$work" "${seeds[@]}" >"build/fuzz/$name.log" 2>&1 ||
        { echo "$name failed:"; tail -n 40 "build/fuzz/$name.log"; return 1; }
  }
  export -f fuzz_one
  for src in "${fuzzers[@]}"; do basename "$src" .cpp; done |
      xargs -P "$jobs" -I{} bash -c 'fuzz_one "$1" "$2"' _ {} "$each"
fi

cmake --preset test >/dev/null
cmake --build --preset test -j "$jobs"
ctest --preset test -j "$jobs"
