#!/usr/bin/env bash
# check_layers.sh [ENGINE_DIR] - holds the engine's folders to their layer order.
#
# Each folder of the engine is a layer; a file may include headers of its own layer and of
# the layers below it, never of a layer above. The one exception: the expression layer may
# read the data layer's records header (data/records.h), since evaluators read rows.
# Prints every include that goes up as "file:line: includes "header" (layer a above b)" and
# exits 1 when there is one; exits 0 when the order holds.
set -euo pipefail

engine=${1:-"$(dirname "$0")/../engine"}
[ -d "$engine" ] || { echo "check_layers: no engine folder at $engine" >&2; exit 2; }

# Layer of each folder, bottom to top; folders on one line share a layer.
layer_of() {
  case "$1" in
    model) echo 1 ;;
    expr) echo 2 ;;
    data) echo 3 ;;
    syntax) echo 4 ;;
    view) echo 5 ;;
    edit) echo 6 ;;
    props) echo 7 ;;
    store | print | html) echo 8 ;;
    api) echo 9 ;;
    *) echo "" ;;
  esac
}

status=0
while IFS= read -r file; do
  folder=${file#"$engine"/}
  folder=${folder%%/*}
  own=$(layer_of "$folder")
  if [ -z "$own" ]; then
    echo "$file: folder '$folder' has no layer (add it to tools/check_layers.sh)"
    status=1
    continue
  fi
  while IFS=: read -r line header; do
    target=${header%%/*}
    [ "$target" = "$header" ] && continue         # a platform header from include/
    layer=$(layer_of "$target")
    [ -z "$layer" ] && continue                    # not an engine folder
    [ "$folder" = expr ] && [ "$header" = data/records.h ] && continue
    if [ "$layer" -gt "$own" ]; then
      echo "$file:$line: includes \"$header\" ($target, layer $layer, above $folder, layer $own)"
      status=1
    fi
  done < <(grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" |
           sed 's/^\([0-9]*\):[^"]*"\([^"]*\)".*/\1:\2/' || true)
done < <(find "$engine" -mindepth 2 -type f \( -name '*.cpp' -o -name '*.h' \) | sort)

exit $status
