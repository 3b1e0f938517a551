#!/usr/bin/env bash
# qxgf window opens the Sort dialog (its lists driven by dialog drag steps, the sort text it
# yields set and sorted) and the Modify Expression dialog (a column, an operator and a column
# inserted at the caret; a cancel gives no text).
. "$(dirname "$0")/host_test_support.sh"
qxgf=$1

cat >"$work/d.gfs" <<'GFS'
release 9;
detail(height=20)
table(column=(type=long name=id dbname="id")
 column=(type=char(20) name=nm dbname="nm"))
column(band=detail id=1 name=id x="1" y="1" width="50" height="16" tabsequence=10)
column(band=detail id=2 name=nm x="60" y="1" width="90" height="16" tabsequence=20)
GFS
# The source list (112) holds id and nm, one 16-pixel row each; the sort list is 111.
cat >"$work/steps" <<'SCRIPT'
dialog drag 112 20 24 111 20 4
dialog drag 112 20 8 111 20 40
dialog ok
sortdialog
describe gridform.table.sort
dialog pick 112 nm
dialog click 114
dialog pick 112 id
dialog ok
exprdialog
dialog cancel
exprdialog id
SCRIPT
"$qxgf" window "$work/d.gfs" --script "$work/steps" --png "$work/out.png" >"$work/out" 2>"$work/err" ||
  fail "window exited non-zero: $(cat "$work/err")"
grep -q '^sortdialog 1 nm A, id A$' "$work/out" || fail "no sort text: $(cat "$work/out")"
grep -q '^nm A, id A$' "$work/out" || fail "the sort was not set: $(cat "$work/out")"
grep -q '^exprdialog 0  nm  +  id $' "$work/out" || fail "no expression: $(cat "$work/out")"
grep -q '^exprdialog -9$' "$work/out" || fail "a cancel gave a text: $(cat "$work/out")"
exit 0
