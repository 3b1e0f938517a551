#!/usr/bin/env bash
# headers_test.sh CC CXX INCLUDE_DIR - every public header compiles on its own as C99, C11,
# C++11 and C++17 with -Wall -Wextra -pedantic and no warning, and the window class names
# are texts of WCHAR at each level (a C99 program gets them as arrays).
set -euo pipefail
cc=$1 cxx=$2 include=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
# The binding runner is a C++ header for extension libraries: C++20 only, and below that it
# says so.
cxx20_only=" qxvm25_bind.h "
for header in "$include"/*.h; do
  name=$(basename "$header")
  printf '#include "%s"\n' "$name" >"$work/one.c"
  cp "$work/one.c" "$work/one.cpp"
  if [[ "$cxx20_only" == *" $name "* ]]; then
    "$cxx" -std=c++20 -Wall -Wextra -pedantic -Werror -fsyntax-only -I"$include" "$work/one.cpp" ||
      { echo "FAIL: $name as c++20"; failed=1; }
    for below in "$cc -std=c11 $work/one.c" "$cxx -std=c++17 $work/one.cpp"; do
      if $below -fsyntax-only -I"$include" 2>"$work/below.err"; then
        echo "FAIL: $name compiled below C++20 ($below)"; failed=1
      elif ! grep -q "needs C++20 or later" "$work/below.err"; then
        echo "FAIL: $name below C++20 without the level's message:"; cat "$work/below.err"; failed=1
      fi
    done
    continue
  fi
  for std in c99 c11; do
    "$cc" -std=$std -Wall -Wextra -pedantic -Werror -fsyntax-only -I"$include" "$work/one.c" ||
      { echo "FAIL: $name as $std"; failed=1; }
  done
  for std in c++11 c++17; do
    "$cxx" -std=$std -Wall -Wextra -pedantic -Werror -fsyntax-only -I"$include" "$work/one.cpp" ||
      { echo "FAIL: $name as $std"; failed=1; }
  done
done
cat >"$work/texts.c" <<'C'
#include "qxgfe25.h"
#include "qxvm25_mask.h"
static const WCHAR* const names[] = {GF_CLASS_GRIDFORM, GF_CLASS_LISTBOX, GF_CLASS_STATIC,
                                     GF_CLASS_RICHTEXT, VM_MASK_CLASS};
int main(void) {
  return names[0][0] == 's' && names[0][6] == 0 && names[3][8] == 'F' && names[4][7] == '5' ? 0 : 1;
}
C
cp "$work/texts.c" "$work/texts.cpp"
for std in c99 c11; do
  "$cc" -std=$std -Wall -Wextra -pedantic -Werror -I"$include" "$work/texts.c" -o "$work/texts" &&
    "$work/texts" || { echo "FAIL: the class names as $std"; failed=1; }
done
for std in c++11 c++17; do
  "$cxx" -std=$std -Wall -Wextra -pedantic -Werror -I"$include" "$work/texts.cpp" -o "$work/texts" &&
    "$work/texts" || { echo "FAIL: the class names as $std"; failed=1; }
done
# Below the levels the headers need, they say so.
printf '#include "qxce.h"\n' >"$work/old.cpp"
if "$cxx" -std=c++98 -fsyntax-only -I"$include" "$work/old.cpp" 2>"$work/old.err"; then
  echo "FAIL: C++98 compiled"; failed=1
elif ! grep -q "need C++11 or later" "$work/old.err"; then
  echo "FAIL: C++98 without the level's message:"; cat "$work/old.err"; failed=1
fi
exit $failed
