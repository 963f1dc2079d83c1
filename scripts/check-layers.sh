#!/usr/bin/env bash
# Fails when the archive store or the indexing code reaches up a floor: an
# include of Qt Widgets or of the workspace, or a link to either. Forms and
# binders live in docketeer/workspace/; below it are rules and data only.
# Usage: check-layers.sh [QtWidgets header folder]
set -euo pipefail
cd "$(dirname "$0")/.."

widgets_dir=${1:-}
if [[ -z "$widgets_dir" ]]; then
  headers=$(qtpaths6 --query QT_INSTALL_HEADERS 2>/dev/null || true)
  widgets_dir=${headers:+$headers/QtWidgets}
fi

# Every class header Qt Widgets ships (QDialog, QPushButton, ...).
declare -A widget_set=()
if [[ -n "$widgets_dir" && -d "$widgets_dir" ]]; then
  while read -r name; do widget_set[$name]=1; done < <(find "$widgets_dir" -maxdepth 1 -type f -name 'Q*' ! -name '*.h' -printf '%f\n')
fi

floors=(docketeer/store docketeer/indexing)
status=0
fail() {
  echo "error: $1" >&2
  status=1
}

# One line per include below the workspace: "file header".
while read -r file header; do
  case "$header" in
    docketeer/workspace/* | workspace/*) fail "$file includes the workspace: $header" ;;
    QtWidgets | QtWidgets/*) fail "$file includes Qt Widgets: $header" ;;
    *)
      if [[ -n "${widget_set[$header]:-}" ]]; then fail "$file includes Qt Widgets: $header"; fi
      ;;
  esac
done < <(find "${floors[@]}" -type f \( -name '*.h' -o -name '*.cpp' \) -print0 |
  xargs -0 grep -HE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]' |
  sed -E 's/^([^:]+):[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]([^>"]+)[>"].*/\1 \2/')

while IFS= read -r -d '' file; do
  if grep -nE 'Qt6?::Widgets|\bworkspace_[a-z_]+' "$file" >&2; then
    fail "$file links Qt Widgets or the workspace"
  fi
done < <(find "${floors[@]}" -type f -name CMakeLists.txt -print0)

if ((status == 0)); then
  echo "layers: store/ and indexing/ include neither Qt Widgets nor the workspace"
fi
exit $status
