#!/usr/bin/env bash
# The window after a script against an independent picture: for each case the window's
# picture (or its print) must be byte for byte what a fresh `qxgf render` (or `qxgf print`)
# gives of a database holding exactly what the script leaves: a label's computed field, a
# graph, two rows a detail line, an edit in a cell, zoom in a scrolled list, the preview after
# an import, a split grid's panes, a sparse column. Two rows a detail line are first checked
# against two one-row-a-line definitions, so that the render they are compared with is sound.
. "$(dirname "$0")/host_test_support.sh"
qxgf=$1 examples=$2 fixtures=$3
make_db "$examples/demo.sql" "$work/demo.db"
base=demo                                 # the rows a window starts with: $work/$base.db

# db NAME SQL: a database of the rows of $base changed by SQL.
db() {
  { cat "$work/$base.sql" 2>/dev/null || cat "$examples/demo.sql"; printf '%s\n' "$2"; } >"$work/$1.sql"
  make_db "$work/$1.sql" "$work/$1.db"
}

# window NAME DEFINITION SCRIPT [OPTION ...]: plays SCRIPT (printf escapes) in a window on a
# copy of the demo rows; the picture is $work/NAME.w.png (a print goes to NAME.w.pdf).
window() {
  local name=$1 definition=$2
  printf '%b' "$3" >"$work/$name.script"
  shift 3
  cp "$work/$base.db" "$work/$name.w.db"
  "$qxgf" window "$definition" --db "$work/$name.w.db" --script "$work/$name.script" \
    --png "$work/$name.w.png" --pdf "$work/$name.w.pdf" "$@" >"$work/$name.out" 2>&1 ||
    fail "$name: window: $(cat "$work/$name.out")"
}

# case NAME DEFINITION SCRIPT SQL [OPTION ...]: the window after SCRIPT against a fresh render
# of the demo rows changed by SQL, both with the same options.
case_png() {
  local name=$1 definition=$2 script=$3 sql=$4
  shift 4
  window "$name" "$definition" "$script" "$@"
  db "$name.r" "$sql"
  "$qxgf" render "$definition" --db "$work/$name.r.db" --png "$work/$name.r.png" "$@" 2>"$work/$name.err" ||
    fail "$name: render: $(cat "$work/$name.err")"
  cmp -s "$work/$name.w.png" "$work/$name.r.png" || fail "$name: the window differs from a fresh render"
}

# case_print NAME DEFINITION SCRIPT SQL: the print a script's `call Print` made against a
# fresh print of the changed rows, page by page as pictures.
case_print() {
  local name=$1 definition=$2 script=$3 sql=$4
  window "$name" "$definition" "${script}call Print\n"
  db "$name.r" "$sql"
  "$qxgf" print "$definition" --db "$work/$name.r.db" --pdf "$work/$name.r.pdf" 2>"$work/$name.err" ||
    fail "$name: print: $(cat "$work/$name.err")"
  pdftoppm -r 40 -png "$work/$name.w.pdf" "$work/$name.wp" && pdftoppm -r 40 -png "$work/$name.r.pdf" "$work/$name.rp" ||
    fail "$name: pdftoppm"
  [ "$(ls "$work" | grep -c "^$name.wp")" = "$(ls "$work" | grep -c "^$name.rp")" ] || fail "$name: page counts differ"
  for page in "$work/$name".wp*.png; do
    cmp -s "$page" "${page/.wp/.rp}" || fail "$name: $(basename "$page"): the print differs from a fresh print"
  done
}

# The comparison is fair: with nothing done the window is the render.
case_png fair.label "$examples/label.gfs" '' ''
case_png fair.graph "$examples/graph.gfs" '' ''

# A column without an object of its own shows through what reads it: the label's computed
# "zip city" (in the first label and in a replica further on) and the graph's bars.
case_png label.setitem.first "$examples/label.gfs" 'call SetItem 1 "city" "Zwickau"\n' \
  "update contact set city = 'Zwickau' where zip = '01067';"
case_png label.setitem.replica "$examples/label.gfs" 'call SetItem 4 "city" "Zwickau"\n' \
  "update contact set city = 'Zwickau' where zip = '80331';"
case_png label.setitem.column "$examples/label.gfs" 'call SetItem 3 "name" "Zed"\n' \
  "update contact set name = 'Zed' where zip = '20095';"
graph_sql="update sales set amount = 900 where region = 'East' and year = 2023;"
case_png graph.setitem "$examples/graph.gfs" 'call SetItem 1 "amount" 900.0\n' "$graph_sql"
case_png graph.setitem.zoom "$examples/graph.gfs" 'call SetItem 1 "amount" 900.0\ncall Modify "gridform.zoom=120"\n' \
  "$graph_sql" --modify "gridform.zoom=120"
case_print graph.setitem.print "$examples/graph.gfs" 'call SetItem 1 "amount" 900.0\n' "$graph_sql"

# Two rows a detail line: the left half of each line is the odd rows, the right half the
# even rows, each as a one-row-a-line definition of the same columns shows them.
nup="$fixtures/nup_products.gfs"
sed -e 's/ rows_per_detail=2//' -e '/row_in_detail=2/d' -e '/^line(/d' "$nup" >"$work/nup_left.gfs"
sed -e 's/ rows_per_detail=2//' -e '/row_in_detail=1/d' -e '/^line(/d' -e 's/row_in_detail=2/row_in_detail=1/' \
  "$nup" >"$work/nup_right.gfs"
db nup_odd "delete from product where prod_id in (101, 103);"
db nup_even "delete from product where prod_id not in (101, 103);"
"$qxgf" render "$nup" --db "$work/demo.db" --png "$work/nup.png" 2>"$work/err" || fail "nup render: $(cat "$work/err")"
"$qxgf" render "$work/nup_left.gfs" --db "$work/nup_odd.db" --png "$work/nup_left.png" 2>"$work/err" || fail "left: $(cat "$work/err")"
"$qxgf" render "$work/nup_right.gfs" --db "$work/nup_even.db" --png "$work/nup_right.png" 2>"$work/err" || fail "right: $(cat "$work/err")"
PNGREAD_DIR=$(dirname "$0") python3 - "$work" <<'PY' || exit 1
import os, sys
sys.path.insert(0, os.environ['PNGREAD_DIR'])
from pngread import read_rows
def picture(name):
    return read_rows(os.path.join(sys.argv[1], name + '.png'))
w, h, nup = picture('nup')
for name, xs in (('nup_left', range(0, 118)), ('nup_right', range(123, w))):
    _, _, one = picture(name)
    for y in range(h):
        for x in xs:
            if nup[y][x] != one[y][x]:
                print('FAIL: two rows a line: %s differs at %d,%d' % (name, x, y)); sys.exit(1)
PY
case_png nup.setitem "$nup" 'call SetItem 5 "descr" "Pincers"\n' "update product set descr = 'Pincers' where prod_id = 104;"
"$qxgf" print "$nup" --db "$work/demo.db" --pdf "$work/nup.pdf" 2>"$work/err" || fail "nup print: $(cat "$work/err")"
pdftotext -layout "$work/nup.pdf" - | tr -d '\f' | sed -e 's/  */ /g' -e 's/ $//' -e '/^$/d' >"$work/nup.txt"
[ "$(cat "$work/nup.txt")" = "Hex key set 12.90 Torque wrench 89.00
Cordless drill 129.50 Spirit level 24.75
Pliers 9.99" ] || fail "two rows a line on paper: $(cat "$work/nup.txt")"
# Typing into a cell: the editor shows the text that fits whole with the caret at its end,
# whether the Gridform had the focus before the click or the click gave it, as after Home
# and End (which scroll back to the text's start first); on the current row and on another.
tabular="$examples/tabular.gfs"
window edit.end "$tabular" 'focus\nclick 40 25\nkey End\ntype 7\n' --arg 10
window edit.first_click "$tabular" 'click 40 25\nkey End\ntype 7\n' --arg 10
window edit.home_end "$tabular" 'focus\nclick 40 25\nkey Home\nkey End\ntype 7\n' --arg 10
window edit.other_row.first_click "$tabular" 'click 40 46\nkey End\ntype XY\n' --arg 10
window edit.other_row "$tabular" 'focus\nclick 40 46\nkey Home\nkey End\ntype XY\n' --arg 10
for pair in edit.end:edit.home_end edit.first_click:edit.home_end edit.other_row.first_click:edit.other_row; do
  cmp -s "$work/${pair%%:*}.w.png" "$work/${pair#*:}.w.png" || fail "${pair%%:*}: the typed cell differs from ${pair#*:}"
done
PNGREAD_DIR=$(dirname "$0") python3 - "$work" <<'PY' || exit 1
import os, sys
sys.path.insert(0, os.environ['PNGREAD_DIR'])
from pngread import read_rows
for name, top, text in (('edit.home_end', 20, 'Ann Baker7'), ('edit.other_row', 41, "Dan O'BrienXY")):
    w, h, rows = read_rows(os.path.join(sys.argv[1], name + '.w.png'))
    ink = [x for y in range(top, top + 17) for x in range(2, 120) if sum(rows[y][x]) < 200]
    if not ink or min(ink) > 14 or max(ink) < 60:
        print('FAIL: %s: the edited cell does not show "%s" from its start: ink %s' % (name, text, ink and (min(ink), max(ink))))
        sys.exit(1)
PY

# Zoom in a list of 33 rows scrolled to its end starts the view again at the top, as a fresh
# render at that zoom shows it.
for i in $(seq 1 30); do
  echo "insert into employee values ($((500 + i)), 'Worker $i', $((30000 + i * 100)), 10, '2020-01-01');"
done >"$work/more.sql"
db long "$(cat "$work/more.sql")"
base=long
window zoom.scrolled "$tabular" 'call ScrollToRow 30\ncall Modify "gridform.zoom=150"\n' --arg 10 --scrollbars vertical
"$qxgf" render "$tabular" --db "$work/long.db" --arg 10 --scrollbars vertical --modify "gridform.zoom=150" \
  --png "$work/zoom.r.png" 2>"$work/err" || fail "zoom render: $(cat "$work/err")"
cmp -s "$work/zoom.scrolled.w.png" "$work/zoom.r.png" || fail "zoom.scrolled: the window differs from a fresh render"
base=demo
# Rows an import adds show in the print preview as a fresh preview of them does.
preview="gridform.print.preview=yes"
case_png preview.import.tabular "$tabular" 'call ImportString "99\\tNew Guy\\t1000"\n' \
  "insert into employee values (99, 'New Guy', 1000, 10, NULL);" --arg 10 --modify "$preview"
case_png preview.import.grid "$examples/grid.gfs" 'call ImportString "105\\tVise\\t15.50\\t2022-01-01"\n' \
  "insert into product values (105, 'Vise', 15.50, '2022-01-01');" --modify "$preview"
# A split grid's panes and their bars stand where a fresh render puts them, after a row
# that needs no scrolling and after zoom.
split="--split 120 --scrollbars both"
case_png split.insert "$examples/grid.gfs" \
  'call InsertRow 0\ncall SetItem 6 "prod_id" 105\ncall SetItem 6 "descr" "Vise"\ncall SetItem 6 "price" 15.5\ncall SetItem 6 "since" 2022-01-01\n' \
  "insert into product values (105, 'Vise', 15.50, '2022-01-01');" $split
window split.zoom "$examples/grid.gfs" 'call Modify "gridform.zoom=120"\n' $split
"$qxgf" render "$examples/grid.gfs" --db "$work/demo.db" --modify "gridform.zoom=120" $split --png "$work/split.zoom.r.png" \
  2>"$work/err" || fail "split zoom render: $(cat "$work/err")"
cmp -s "$work/split.zoom.w.png" "$work/split.zoom.r.png" || fail "split.zoom: the window differs from a fresh render"
# A sparse grid column: after SetItem the value and the grid lines around it are those of a
# fresh render (a repeat that starts, ends or is split).
sparse="$fixtures/sparse_grid.gfs"
case_png sparse.split "$sparse" 'call SetItem 2 "dept_id" 20\n' "update employee set dept_id = 20 where emp_id = 2;"
case_png sparse.joined "$sparse" 'call SetItem 3 "dept_id" 10\n' "update employee set dept_id = 10 where emp_id = 3;"
case_png sparse.last "$sparse" 'call SetItem 4 "dept_id" 20\n' "update employee set dept_id = 20 where emp_id = 4;"
echo ok
