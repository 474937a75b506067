#!/usr/bin/env bash
# Builds everything and runs every test: unit, widget, interoperability,
# end-to-end, and a short fuzzing run of the RTF reader.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/setup.sh

jobs=$(nproc)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs" --timeout 900

# The fuzzer needs clang's libFuzzer and AddressSanitizer.
if command -v clang++ >/dev/null && [ -f fuzz/CMakeLists.txt ]; then
  cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVELMORA_BUILD_FUZZ=ON -DVELMORA_BUILD_TESTS=OFF -DVELMORA_BUILD_BENCH=OFF
  cmake --build build-fuzz -j "$jobs" --target fuzz_rtf_reader
  ctest --test-dir build-fuzz --output-on-failure
fi
