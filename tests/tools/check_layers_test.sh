#!/usr/bin/env bash
# check_layers_test.sh ROOT [CASE] - the layering check passes on the repository as it is
# (case "repository"). On a small throwaway tree that holds the order it passes too (case
# "clean"), and it fails on a copy of that tree with each hole in turn: an include that goes
# up (quoted or in angle brackets, in every source ending, spelt with "./", across a
# backslash-newline, with a comment inside the directive, through a macro), an include
# through "..", a file directly under engine/, a platform file that includes the engine, a
# tool that includes an engine header other than api/host_support.h, and a library built on
# the engine that includes anything but public headers. Without CASE every case runs;
# "--list" prints the case names, one a line.
set -euo pipefail
root=$1 only=${2:-}
check="$root/tools/check_layers.sh"
if [ "$only" = --list ]; then
  echo repository
  echo clean
elif [ -z "$only" ] || [ "$only" = repository ]; then
  "$check" "$root"
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0

# A tree that holds the order: the layers, the expression layer's exception, a platform file.
base() {
  local t=$1
  mkdir -p "$t/engine/model" "$t/engine/expr" "$t/engine/data" "$t/engine/view" "$t/include" \
           "$t/platform/ce" "$t/tools/qxgf"
  echo '#include "qxce.h"' >"$t/engine/model/model.h"
  printf '/* A directive in a comment is none:\n#include "view/view.h" */\n' >"$t/engine/data/rows.cpp"
  echo '#include "model/model.h"' >"$t/engine/data/records.h"
  printf '#include "model/model.h"\n#include "data/records.h"\n' >"$t/engine/expr/eval.cpp"
  printf '#include <model/model.h>\n#include "data/records.h"\n' >"$t/engine/view/view.h"
  echo '/* public */' >"$t/include/qxce.h"
  printf '#include "qxce.h"\n#include <fontconfig/fontconfig.h>\n' >"$t/platform/ce/gdi.cpp"
  echo '/* the tool own header */' >"$t/tools/qxgf/verbs.h"
  printf '#include <cstdio>\n#include "qxce.h"\n#include "api/host_support.h"\n#include "verbs.h"\n' \
    >"$t/tools/qxgf/main.cpp"
}

# case NAME FILE LINE EXPECTED: the tree with LINE appended to FILE fails, and the report
# holds EXPECTED (a fixed text; "" only checks the failure).
case_fails() {
  local name=$1 file=$2 line=$3 expected=$4
  if [ "$only" = --list ]; then echo "$name"; return; fi
  [ -z "$only" ] || [ "$only" = "$name" ] || return 0
  local t="$scratch/$name"
  base "$t"
  mkdir -p "$(dirname "$t/$file")"
  echo "$line" >>"$t/$file"
  local out
  if out=$("$check" "$t"); then
    echo "FAIL $name: the check passed"; failures=$((failures + 1)); return
  fi
  case "$out" in
    *"$expected"*) ;;
    *) echo "FAIL $name: the report lacks '$expected': $out"; failures=$((failures + 1)) ;;
  esac
}

if [ -z "$only" ] || [ "$only" = clean ]; then
  base "$scratch/clean"
  "$check" "$scratch/clean" || { echo "FAIL: the clean tree did not pass"; exit 1; }
fi

case_fails upward_quoted engine/data/rows.cpp '#include "view/view.h"' \
  "$scratch/upward_quoted/engine/data/rows.cpp:3: includes \"view/view.h\" (view, layer 5, above data, layer 3)"
case_fails upward_angle engine/data/rows.cpp '#include <view/view.h>' \
  'rows.cpp:3: includes "view/view.h" (view, layer 5'
# The spellings a reading line by line missed: each reaches view/view.h all the same.
case_fails upward_dot_slash engine/data/rows.cpp '#include "./view/view.h"' \
  'rows.cpp:3: includes "view/view.h" (view, layer 5, above data, layer 3)'
case_fails upward_continued engine/data/rows.cpp "$(printf '#include \\\n  "view/view.h"')" \
  'rows.cpp:3: includes "view/view.h" (view, layer 5, above data, layer 3)'
case_fails upward_commented_directive engine/data/rows.cpp '#include /* the view */ "view/view.h"' \
  'rows.cpp:3: includes "view/view.h" (view, layer 5, above data, layer 3)'
case_fails upward_macro engine/data/rows.cpp "$(printf '#define VIEW "view/view.h"\n#include VIEW')" \
  'rows.cpp:4: includes "VIEW" (names its header through a macro'
case_fails upward_after_string engine/data/rows.cpp "$(printf 'const char* s = "/*";\n#include "view/view.h"')" \
  'rows.cpp:4: includes "view/view.h" (view, layer 5'
case_fails upward_digraph engine/data/rows.cpp '%:include "view/view.h"' 'rows.cpp:3: includes "view/view.h"'
case_fails upward_include_next engine/data/rows.cpp '#include_next <view/view.h>' 'rows.cpp:3: includes "view/view.h"'
case_fails public_header_below_api engine/view/paint.cpp '#include "qxgfe25.h"' \
  'paint.cpp:1: includes "qxgfe25.h" (below engine/api the public header comes through model/public.h)'
case_fails upward_engine_prefix engine/model/units.cpp '#include "engine/data/records.h"' \
  'units.cpp:1: includes "engine/data/records.h" (data, layer 3'
# Html lies above store and print: they reach it only through the seam it fills.
case_fails store_includes_html engine/store/saveas.cpp '#include "html/html.h"' \
  'saveas.cpp:1: includes "html/html.h" (html, layer 9, above store, layer 8)'
case_fails html_includes_api engine/html/page.cpp '#include "api/api.h"' \
  'page.cpp:1: includes "api/api.h" (api, layer 10, above html, layer 9)'
for ending in c cc cpp cxx h hh hpp hxx inc ipp tcc; do
  case_fails "ending_$ending" "engine/model/part.$ending" '#include "expr/expr.h"' \
    "part.$ending:1: includes \"expr/expr.h\""
done
case_fails dotdot engine/view/paint.cpp '#include "../model/model.h"' 'through ".."'
case_fails dotdot_platform platform/ce/gdi.cpp '#include "../../include/qxce.h"' 'through ".."'
case_fails loose_file engine/loose.cpp '#include "model/model.h"' \
  "$scratch/loose_file/engine/loose.cpp: lies directly under engine/"
case_fails loose_header engine/loose.inc '/* nothing */' 'loose.inc: lies directly under engine/'
case_fails platform_quoted platform/ce/gdi.cpp '#include "model/model.h"' \
  'gdi.cpp:3: includes "model/model.h" (the platform never includes the engine)'
case_fails platform_angle platform/vm/heap.hpp '#include <data/records.h>' \
  'heap.hpp:1: includes "data/records.h" (the platform never includes the engine)'
case_fails platform_public platform/ce/gdi.cpp '#include "qxgfe25.h"' \
  'includes "qxgfe25.h" (the platform never includes the engine)'

case_fails tools_engine tools/qxgf/main.cpp '#include "view/view.h"' \
  'main.cpp:5: includes "view/view.h" (tools include only public headers and api/host_support.h)'
case_fails tools_engine_angle tools/qxgf/verbs.h '#include <data/data.h>' \
  'verbs.h:2: includes "data/data.h" (tools include'
case_fails tools_engine_prefix tools/qxgf/main.cpp '#include "engine/api/api.h"' \
  'includes "engine/api/api.h" (tools include'
case_fails tools_unknown tools/qxgf/main.cpp '#include "support/text.h"' \
  'includes "support/text.h" (tools include'
case_fails tools_dotdot tools/qxgf/main.cpp '#include "../../engine/api/host_support.h"' 'through ".."'

# The libraries built on the engine reach it only through include/.
case_fails extension_engine extensions/poom/poom.cpp '#include "model/model.h"' \
  'poom.cpp:1: includes "model/model.h" (built on the engine: includes only public headers of include/)'
case_fails launcher_host_support launcher/main.cpp '#include "api/host_support.h"' \
  'main.cpp:1: includes "api/host_support.h" (built on the engine'
case_fails todayitem_unknown todayitem/today.cpp '#include "nowhere.h"' \
  'today.cpp:1: includes "nowhere.h" (built on the engine'
case_fails extension_dotdot extensions/phone/sms.cpp '#include "../poom/poom.h"' 'through ".."'

[ "$failures" -eq 0 ] || exit 1
