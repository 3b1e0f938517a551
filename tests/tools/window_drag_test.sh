#!/usr/bin/env bash
# qxgf window drags a moveable object and a row's bottom edge: the object's x and y come
# back as constants in the control's units with the layout-changed event, and the resized
# row anchors the detail band's edit columns to its bottom.
. "$(dirname "$0")/host_test_support.sh"
qxgf=$1

cat >"$work/d.gfs" <<'GFS'
release 9;
gridform(units=2 row.resize=1)
detail(height=250)
table(column=(type=long name=id dbname="id")
 column=(type=char(20) name=nm dbname="nm"))
column(band=detail id=1 name=id x="10" y="20" width="400" height="170" tabsequence=10)
column(band=detail id=2 name=nm x="500" y="20" width="600" height="170" tabsequence=20)
text(band=foreground name=t_move text="drag me" x="1250" y="1500" width="700" height="250" moveable=1)
GFS
cat >"$work/steps" <<'SCRIPT'
drag 140 150 188 198
describe t_move.x t_move.y
insert
drag 50 23 50 47
describe id.y
SCRIPT
"$qxgf" window "$work/d.gfs" --script "$work/steps" --png "$work/out.png" >"$work/out" 2>"$work/err" ||
  fail "window exited non-zero: $(cat "$work/err")"
grep -q '^layoutchanged 0 0 0 0$' "$work/out" || fail "no layout event: $(cat "$work/out")"
grep -A2 '^layoutchanged' "$work/out" | tr '\n' ' ' | grep -q '1750 2000' ||
  fail "the text did not move half an inch: $(cat "$work/out")"
grep -qF "\"20	rowheight()-(230)\"" "$work/out" || fail "no anchored y: $(cat "$work/out")"
exit 0
