#!/usr/bin/env bash
# Builds every fuzz target of tests/fuzz with clang (-DLEXMORA_FUZZ=ON) and
# runs each briefly (LEXMORA_FUZZ_SECONDS, 2) on its seed corpus:
#   fuzz.sh DIR [extra cmake args...]
set -euo pipefail
cd "$(dirname "$0")/.."
dir=$1
shift
# The compiler counts on the first configure of DIR only.
CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DLEXMORA_FUZZ=ON \
  -DLEXMORA_WERROR=ON "$@"
cmake --build "$dir" -j"$(nproc)" --target fuzz_targets
ctest --test-dir "$dir" -L fuzz --output-on-failure -j"$(nproc)"
