#!/usr/bin/env bash
# Configures and builds one build directory: build.sh DIR [extra cmake args...]
# Warnings are errors here (the test command, CI); a later
# -DLEXMORA_WERROR=OFF among the extra arguments turns that off.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=$1
shift
cmake -S . -B "$dir" -G Ninja -DLEXMORA_WERROR=ON "$@"
cmake --build "$dir" -j"$(nproc)"
