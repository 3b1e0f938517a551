#!/usr/bin/env bash
# check_exports_test.sh ROOT LIBRARY - the public header lists exactly the exports of the
# engine library (read from the sources' QX_EXPORT marks, as this test build exports every
# function), and the check fails, naming the export, on copies where an export is missing
# from the header (marked where it is defined), the header declares a function the library lacks, an engine file marks
# one more export, or a mark sits on a function with C++ linkage or inside a macro.
set -euo pipefail
root=$1 library=$2
check="$root/tools/check_exports.sh"
"$check" "$root/include/qxgfe25.h" "$library" "$root/engine"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
reset() {
  rm -rf "$scratch/include" "$scratch/engine"
  cp -r "$root/include" "$scratch/include"
  cp -r "$root/engine" "$scratch/engine"
}
# expect_failure WHAT EXPECTED: the check must fail and say EXPECTED.
expect_failure() {
  local out
  if out=$("$check" "$scratch/include/qxgfe25.h" "$library" "$scratch/engine"); then
    echo "the check passed with $1"; exit 1
  fi
  if ! grep -qF -- "$2" <<<"$out"; then
    echo "with $1 the check said: $out"; exit 1
  fi
}

reset   # the mark moved from the header to the definition
sed -i '/QX_EXPORT WCHAR\* gfModify(/d' "$scratch/include/qxgfe25.h"
sed -i 's|^WCHAR\* gfModify(HWND|QX_EXPORT &|' "$scratch/engine/props/modify.cpp"
expect_failure "gfModify marked in the engine and missing from the header" \
  "gfModify: exported by $(basename "$library") but not declared in qxgfe25.h"

reset
sed -i 's|^QX_EXPORT int WEP(void);|&\nQX_EXPORT int gfNoSuchExport(HWND window);|' \
  "$scratch/include/qxgfe25.h"
expect_failure "a declaration the library lacks" "gfNoSuchExport: declared in qxgfe25.h"

reset
sed -i 's|^WCHAR\* gfDescribeRun(|QX_EXPORT &|' "$scratch/engine/props/props.h"
expect_failure "one more export marked in the engine" \
  "gfDescribeRun: marked QX_EXPORT but the library defines no C-linkage symbol"

reset
sed -i 's|^void gfSyntaxWriteGroups(|QX_EXPORT &|' "$scratch/engine/props/props.h"
expect_failure "an export with C++ linkage" "gfSyntaxWriteGroups: marked QX_EXPORT"

reset
printf '#define GF_EXPORTED(name) \\\n  QX_EXPORT int name(void);\n' >>"$scratch/engine/api/api.h"
expect_failure "a mark inside a macro" "api.h: QX_EXPORT inside a macro"

reset
printf 'extern "C" __attribute__((visibility("default"))) int gfHidden(void);\n' \
  >>"$scratch/engine/api/api.h"
expect_failure "an export without the mark" "exports only through QX_EXPORT"
