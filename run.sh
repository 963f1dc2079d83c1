#!/usr/bin/env bash
# Installs what Docketeer needs, builds it in Release and starts it.
#
# The program folder (Settings.ini, Bookmarks.xml, and the archive unless
# ROOTPATH names another) is the user's data folder, never the build folder:
# cleaning or deleting build/ must not take the operator's archive with it.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/install-deps.sh
cmake -S . -B build/run -G Ninja -DCMAKE_BUILD_TYPE=Release -DDOCKETEER_TESTS=OFF -DDOCKETEER_BENCH=OFF
cmake --build build/run --target docketeer

exe_dir=build/run/docketeer/workspace
# XDG_DATA_HOME counts only when it is an absolute path.
data_home="${XDG_DATA_HOME:-}"
[[ "$data_home" == /* ]] || data_home="$HOME/.local/share"
appdir="${DOCKETEER_APPDIR:-$data_home/docketeer}"
mkdir -p "$appdir"
export DOCKETEER_APPDIR="$appdir"

# Earlier builds kept the archive beside the executable; say where it is
# rather than start on an empty one without a word.
if [[ -d "$exe_dir/data" && ! -e "$appdir/data" ]]; then
  echo "docketeer: an archive from an earlier start is in $PWD/$exe_dir;" >&2
  echo "  to keep using it, move its Settings.ini, data, Images and Thumbnail into $appdir" >&2
fi
echo "docketeer: program folder $appdir" >&2
exec "$exe_dir/docketeer" "$@"
