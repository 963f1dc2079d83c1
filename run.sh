#!/usr/bin/env bash
# Builds Docketeer in Release and starts it. The first start installs the
# packages and configures the build; later starts only let the build check
# that it is up to date (it reconfigures by itself when a CMakeLists.txt
# changed) and start the program.
#
# The program folder (Settings.ini, Bookmarks.xml, and the archive unless
# ROOTPATH names another) is the user's data folder, never the build folder:
# the program itself chooses $XDG_DATA_HOME/docketeer (default
# ~/.local/share/docketeer) unless DOCKETEER_APPDIR names another.
set -euo pipefail
cd "$(dirname "$0")"
build=build/run
# The package list is checked again only when it changed.
deps_stamp="$build/.deps-$(sha1sum scripts/install-deps.sh | cut -c1-12)"
if [[ ! -e "$deps_stamp" ]]; then
  bash scripts/install-deps.sh
fi
if [[ ! -f "$build/build.ninja" ]]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDOCKETEER_TESTS=OFF -DDOCKETEER_BENCH=OFF
fi
mkdir -p "$build"
rm -f "$build"/.deps-*
touch "$deps_stamp"
cmake --build "$build" --target docketeer

exe_dir="$build/docketeer/workspace"
data_home="${XDG_DATA_HOME:-}"
[[ "$data_home" == /* ]] || data_home="$HOME/.local/share"
appdir="${DOCKETEER_APPDIR:-$data_home/docketeer}"

# Earlier builds kept the archive beside the executable; say where it is
# rather than start on an empty one without a word.
if [[ -d "$exe_dir/data" && ! -e "$appdir/data" ]]; then
  echo "docketeer: an archive from an earlier start is in $PWD/$exe_dir;" >&2
  echo "  to keep using it, move its Settings.ini, data, Images and Thumbnail into $appdir" >&2
fi
echo "docketeer: program folder $appdir" >&2
exec "$exe_dir/docketeer" "$@"
