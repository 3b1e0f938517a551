#!/usr/bin/env bash
# html_host_test.sh QXGF EXAMPLES - the HTML verb as a user meets it: a graph Gridform is
# refused with a message and no file, and words that do not fit give the usage (status 2).
set -u
qxgf=$1 examples=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

"$qxgf" html "$examples/graph.gfs" --out "$dir/graph.html" --form /post 2>"$dir/err"
[ $? -eq 1 ] || fail "a graph Gridform did not exit 1"
grep -q "no form was made (-5)" "$dir/err" || fail "no message for the graph: $(cat "$dir/err")"
[ ! -e "$dir/graph.html" ] || fail "a file was written for the graph"

"$qxgf" html "$examples/freeform.gfs" --form /post 2>/dev/null
[ $? -eq 2 ] || fail "no --out did not give the usage"
"$qxgf" html "$examples/freeform.gfs" --out "$dir/x.html" --form /post --rows 3 2>/dev/null
[ $? -eq 2 ] || fail "--rows without F:L did not give the usage"
"$qxgf" html "$examples/freeform.gfs" --out "$dir/x.html" --rows 1:2 2>/dev/null
[ $? -eq 2 ] || fail "--rows without --form did not give the usage"
echo "passed"
