#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Lexmora need,
# and the npm test tool of the deck suite, and fetches the measuring texts of
# the dictionary's coverage test. Does nothing when they are all present.
set -euo pipefail

build_pkgs=(build-essential cmake ninja-build pkg-config qtbase5-dev qtbase5-dev-tools
  libqt5svg5-dev libsqlite3-dev libuchardet-dev libicu-dev libfreexl-dev libgsf-1-dev
  libxlsxwriter-dev libqwt-qt5-dev libzip-dev libpoppler-cpp-dev libgumbo-dev libavformat-dev
  libavcodec-dev libswresample-dev libavutil-dev zlib1g-dev)
run_pkgs=(qttranslations5-l10n)
test_pkgs=(xvfb xauth fonts-wqy-zenhei python3-xlrd python3-xlwt python3-openpyxl
  python3-docx python3-reportlab python3-ebooklib pandoc ffmpeg lame espeak-ng sox sqlite3 time)
# The test command's checks: clang-format, clang-tidy, and the fuzz build
# (clang; libFuzzer and clang's sanitizer runtimes are in libclang-rt-14-dev,
# which clang only recommends; llvm-symbolizer, in llvm, names the lines of
# a crash report).
check_pkgs=(clang-format clang-tidy clang libclang-rt-14-dev llvm)

missing=()
for p in "${build_pkgs[@]}" "${run_pkgs[@]}" "${test_pkgs[@]}" "${check_pkgs[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
# Node.js runs the deck suite's .apkg reader; a Node.js that brings its own
# npm is left as it is.
if ! command -v node >/dev/null 2>&1; then missing+=(nodejs); fi
if ! command -v npm >/dev/null 2>&1; then missing+=(npm); fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive

if [ ${#missing[@]} -ne 0 ]; then
  echo "Installing: ${missing[*]}" >&2
  $SUDO apt-get update
  $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi

# Test tool from npm: anki-reader, an .apkg reader written by others, pinned
# in tests/deck/anki_reader/package.json and its lock file, installed there
# (node_modules is not kept in git).
reader="$(cd "$(dirname "$0")/.." && pwd)/tests/deck/anki_reader"
want=$(sed -n 's/.*"anki-reader": *"\([^"]*\)".*/\1/p' "$reader/package.json")
have=""
if [ -f "$reader/node_modules/anki-reader/package.json" ]; then
  have=$(sed -n 's/^ *"version": *"\([^"]*\)".*/\1/p' \
    "$reader/node_modules/anki-reader/package.json" | head -n 1)
fi
if [ "$want" != "$have" ]; then
  echo "Installing anki-reader $want for the tests" >&2
  (cd "$reader" && npm ci --no-audit --no-fund)
fi

# The English texts that the dictionary's coverage test measures: Debian
# packages fetched as .deb files into tools/.cache (git-ignored), not
# installed. Nothing happens when they are there.
texts="$(cd "$(dirname "$0")/.." && pwd)/tools/prose_texts.py"
if ! /usr/bin/python3 "$texts" --fetch; then
  # An empty or outdated package list: the archive has newer versions.
  $SUDO apt-get update
  /usr/bin/python3 "$texts" --fetch
fi
