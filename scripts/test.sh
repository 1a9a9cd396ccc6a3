#!/usr/bin/env bash
# Installs what is missing, then builds and runs the whole test suite twice:
# a normal build (build/) and an AddressSanitizer + UndefinedBehaviorSanitizer
# build (build-asan/); between them the fuzz targets are built with clang
# (build-fuzz/) and each runs for a few seconds.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"

bash "$root/scripts/build.sh" "$root/build"
ctest --test-dir "$root/build" --output-on-failure -j2

bash "$root/scripts/fuzz.sh" "$root/build-fuzz"

bash "$root/scripts/build.sh" "$root/build-asan" -DLEXMORA_SANITIZE=ON
ctest --test-dir "$root/build-asan" --output-on-failure -j2
