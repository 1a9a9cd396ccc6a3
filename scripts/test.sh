#!/usr/bin/env bash
# Installs what is missing, then checks the tree and runs the whole test suite
# twice, with warnings as errors in every build:
#   the formatting of every C++ file against .clang-format (check_format.sh);
#   a normal build (build/) and its tests, then clang-tidy on src/ (tidy.sh);
#   the fuzz targets built with clang (build-fuzz/), each run two seconds;
#   an AddressSanitizer + UndefinedBehaviorSanitizer build (build-asan/) and its tests.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"

# A file that differs from .clang-format fails the run
# (scripts/check_format.sh --fix formats it).
bash "$root/scripts/check_format.sh"

bash "$root/scripts/build.sh" "$root/build"
ctest --test-dir "$root/build" --output-on-failure -j2
bash "$root/scripts/tidy.sh" "$root/build"

bash "$root/scripts/fuzz.sh" "$root/build-fuzz"

bash "$root/scripts/build.sh" "$root/build-asan" -DLEXMORA_SANITIZE=ON
ctest --test-dir "$root/build-asan" --output-on-failure -j2
