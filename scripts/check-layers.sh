#!/usr/bin/env bash
# Fails when code reaches up a floor: the archive store or the indexing code
# including Qt Widgets or the workspace (or linking either), or the store
# including the indexing code. Forms and binders live in docketeer/workspace/;
# below it are rules and data only. Also fails when two units (a header and
# its source), in one folder or two, include each other; the workspace object,
# which owns the forms and through which they reach each other, is the one hub
# allowed to.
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
    docketeer/indexing/*)
      if [[ "$file" == docketeer/store/* ]]; then fail "$file includes the indexing code: $header"; fi
      ;;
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
  if [[ "$file" == docketeer/store/* ]] && grep -nE '\bindexing_[a-z_]+' "$file" >&2; then
    fail "$file links the indexing code"
  fi
done < <(find "${floors[@]}" -type f -name CMakeLists.txt -print0)

# Units (a header and its source) that include each other, whether in one
# folder or two; the workspace object, which owns the forms and through which
# they reach each other, is the one hub allowed to. A quoted include is found
# beside the file, from the checkout, or from the include roots of the code
# that uses short paths.
hub=docketeer/workspace/startup/workspace
sources=(docketeer platform lumenar bracken tools)
roots="lumenar/include lumenar/src lumenar/tests bracken bracken/include tools"
while read -r a b; do
  fail "$a and $b include each other"
done < <(
  {
    find "${sources[@]}" -type f \( -name '*.h' -o -name '*.cpp' \) | sed 's/^/file /'
    find "${sources[@]}" -type f \( -name '*.h' -o -name '*.cpp' \) -print0 |
      xargs -0 grep -HE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"]+"' |
      sed -E 's/^([^:]+):[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]+)".*/include \1 \2/'
  } | awk -v hub="$hub" -v roots="$roots" '
    function unit(f) { sub(/\.(h|cpp)$/, "", f); return f }
    function find(file, header,    dir, n, r, i) {
      dir = file; sub(/\/[^\/]+$/, "", dir)
      if ((dir "/" header) in known) return dir "/" header
      if (header in known) return header
      n = split(roots, r, " ")
      for (i = 1; i <= n; i++) if ((r[i] "/" header) in known) return r[i] "/" header
      return ""
    }
    $1 == "file" { known[$2] = 1; next }
    $1 == "include" {
      target = find($2, $3)
      if (target == "") next
      a = unit($2); b = unit(target)
      if (a != b && a != hub && b != hub) edge[a " " b] = 1
    }
    END { for (e in edge) { split(e, p, " "); if ((p[2] " " p[1]) in edge && p[1] < p[2]) print p[1], p[2] } }' | sort)

if ((status == 0)); then
  echo "layers: nothing reaches up a floor, and no two units include each other"
fi
exit $status
