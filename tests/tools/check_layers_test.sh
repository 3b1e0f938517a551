#!/usr/bin/env bash
# The layering check passes on the engine as it is, and fails, naming the file and line,
# on a copy with one include that goes up and one that is the allowed exception.
set -euo pipefail
root=$1
check="$root/tools/check_layers.sh"
"$check" "$root/engine"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp -r "$root/engine" "$scratch/engine"
echo '#include "data/records.h"' >>"$scratch/engine/expr/tree.cpp"
"$check" "$scratch/engine"
lines=$(wc -l <"$scratch/engine/data/rows.cpp")
echo '#include "view/view.h"' >>"$scratch/engine/data/rows.cpp"
if out=$("$check" "$scratch/engine"); then
  echo "an upward include passed the check"; exit 1
fi
expected="$scratch/engine/data/rows.cpp:$((lines + 1)): includes \"view/view.h\""
case "$out" in
  "$expected"*) ;;
  *) echo "unexpected report: $out"; exit 1 ;;
esac
