#!/usr/bin/env bash
# Installs what is missing, builds Lexmora and starts it. The working folder
# (where word lists, workbooks and example.log live) is ./workspace, or the
# folder named by LEXMORA_WORKDIR.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
# Without -Werror: a newer compiler's new warning must not stop the build.
bash "$root/scripts/build.sh" "$root/build" -DLEXMORA_WERROR=OFF
work=${LEXMORA_WORKDIR:-$root/workspace}
mkdir -p "$work"
cd "$work"
exec "$root/build/bin/lexmora" "$@"
