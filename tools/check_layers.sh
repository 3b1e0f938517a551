#!/usr/bin/env bash
# check_layers.sh [ENGINE_DIR] - holds the engine's folders to their layer order.
#
# Each folder of the engine is a layer; a file may include headers of its own layer and of
# the layers below it, never of a layer above. The one exception: the expression layer may
# read the data layer's records header (data/records.h), since evaluators read rows.
# Prints every include that goes up as "file:line: includes "header" (...)" and exits 1
# when there is one; exits 0 when the order holds.
set -euo pipefail

engine=${1:-"$(dirname "$0")/../engine"}
[ -d "$engine" ] || { echo "check_layers: no engine folder at $engine" >&2; exit 2; }

files=$(find "$engine" -mindepth 2 -type f \( -name '*.cpp' -o -name '*.h' \) | sort)
[ -n "$files" ] || exit 0
# shellcheck disable=SC2086
awk -v root="$engine/" '
  BEGIN {
    # Layer of each folder, bottom to top; store, print and html share a layer.
    n = split("model expr data syntax view edit props store print html api", names, " ")
    split("1 2 3 4 5 6 7 8 8 8 9", levels, " ")
    for (i = 1; i <= n; i++) layer[names[i]] = levels[i]
    status = 0
  }
  FNR == 1 {
    folder = substr(FILENAME, length(root) + 1)
    sub(/\/.*/, "", folder)
    if (!(folder in layer)) {
      print FILENAME ": folder \047" folder "\047 has no layer (add it to tools/check_layers.sh)"
      status = 1
    }
  }
  /^[ \t]*#[ \t]*include[ \t]*"/ {
    header = $0
    sub(/^[^"]*"/, "", header)
    sub(/".*/, "", header)
    if (index(header, "/") == 0) next            # a platform header from include/
    target = header
    sub(/\/.*/, "", target)
    if (!(target in layer) || !(folder in layer)) next
    if (folder == "expr" && header == "data/records.h") next
    if (layer[target] > layer[folder]) {
      printf "%s:%d: includes \"%s\" (%s, layer %d, above %s, layer %d)\n",
             FILENAME, FNR, header, target, layer[target], folder, layer[folder]
      status = 1
    }
  }
  END { exit status }
' $files
