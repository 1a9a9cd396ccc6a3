#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Lexmora need.
# Does nothing when they are all present.
set -euo pipefail

build_pkgs=(build-essential cmake ninja-build pkg-config qtbase5-dev qtbase5-dev-tools
  libqt5svg5-dev libsqlite3-dev libuchardet-dev libfreexl-dev libgsf-1-dev
  libxlsxwriter-dev libqwt-qt5-dev libzip-dev libpoppler-cpp-dev libgumbo-dev libavformat-dev
  libavcodec-dev libswresample-dev libavutil-dev zlib1g-dev)
run_pkgs=(qttranslations5-l10n)
test_pkgs=(xvfb xauth fonts-wqy-zenhei python3-xlrd python3-xlwt python3-openpyxl
  python3-docx python3-reportlab ffmpeg lame espeak-ng sox sqlite3 time)

missing=()
for p in "${build_pkgs[@]}" "${run_pkgs[@]}" "${test_pkgs[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}" >&2
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends "${missing[@]}"
