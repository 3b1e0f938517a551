#!/usr/bin/env bash
# qxgf window: the script's input reaches the window and each event prints once with its
# words (a mouse event's object by its name); a bad step stops with its line number; the
# picture is written; clicks on rows move the row focus with its events.
. "$(dirname "$0")/host_test_support.sh"
qxgf=$1 examples=$2

cat >"$work/steps" <<'SCRIPT'
# comment lines and blank lines are skipped

focus
click 10 5
move 20 8
key Shift+Tab
size 200 100
rclick 30 10
blur
SCRIPT
"$qxgf" window "$examples/tabular.gfs" --script "$work/steps" --png "$work/out.png" \
  >"$work/events" 2>"$work/err" || fail "window exited non-zero: $(cat "$work/err")"
# The events after creation's own size changes, in order.
sed -n '/^getfocus/,$p' "$work/events" >"$work/played"
expected='getfocus 0 0 0 0
clicked 10 5 0 emp_name_t
lbuttonup 10 5 0 emp_name_t
mousemove 20 8 0 emp_name_t
keydown 9 1 0 0
backtabout 0 0 0 0
resize 0 200 100 0
rbuttondown 30 10 0 emp_name_t
rbuttonup 30 10 0 emp_name_t
losefocus 0 0 0 0'
[ "$(cat "$work/played")" = "$expected" ] || fail "events: $(cat "$work/events")"
[ "$(head -c 8 "$work/out.png" | od -An -tx1 | tr -d ' \n')" = "89504e470d0a1a0a" ] ||
  fail "no PNG written"

# a window made larger than the frame it started in takes clicks anywhere on it
printf 'size 400 500\nclick 350 450\n' >"$work/large"
"$qxgf" window "$examples/tabular.gfs" --script "$work/large" --png "$work/large.png" \
  >"$work/events" 2>"$work/err" || fail "large window: $(cat "$work/err")"
grep -qx 'clicked 350 450 0 0' "$work/events" || fail "a click past the first frame was lost: $(cat "$work/events")"

printf 'click 1 1\nwait soon\n' >"$work/bad"
rm -f "$work/bad.png"
"$qxgf" window "$examples/tabular.gfs" --script "$work/bad" --png "$work/bad.png" \
  >/dev/null 2>"$work/err" && fail "a bad step exited 0"
grep -q 'script line 2: expected milliseconds' "$work/err" || fail "bad step: $(cat "$work/err")"
[ ! -e "$work/bad.png" ] || fail "a picture was written after a failed script"

# A step with words left over or a word that is not wholly a number stops the script at its
# line and plays nothing of it (each case: the step, then the message expected).
while IFS='|' read -r step message; do
  printf 'click 1 1\n%s\nwait 5\n' "$step" >"$work/bad"
  "$qxgf" window "$examples/tabular.gfs" --script "$work/bad" --png "$work/bad.png" \
    >"$work/events" 2>"$work/err" && fail "'$step' exited 0"
  grep -q "script line 2: $message" "$work/err" || fail "'$step': $(cat "$work/err")"
  [ ! -e "$work/bad.png" ] || fail "a picture was written after '$step'"
done <<'CASES'
wait 1e9|expected milliseconds
wait 10 20|expected milliseconds
wait -5|expected milliseconds
wait 86400001|expected milliseconds
click 10 5 7|expected X Y
click 10x 5|expected X Y
click 10|expected X Y
move 1 99999|expected X Y
size 200 100 50|expected WIDTH HEIGHT
size 200.5 100|expected WIDTH HEIGHT
size 32767 32767|expected WIDTH HEIGHT, each 0 to 4096
key Tab Tab|unknown key
key Tabs|unknown key
focus now|expected no words after the step
blur 1|expected no words after the step
jump 1 1|unknown step
scroll sideways|expected where to scroll
scroll to|expected PIXELS
scroll to -5|expected PIXELS
scroll down 3|expected no words after the step
drag 1 2 3|expected X1 Y1 X2 Y2
drag 1 2 3 4 5|expected X1 Y1 X2 Y2
drag 1 2 x 4|expected X1 Y1 X2 Y2
dialog|expected ok, cancel or type TEXT
dialog yes|expected ok, cancel or type TEXT
dialog click x|expected a control's ID
dialog check 3119 3120|expected a control's ID
dialog pick 3116|expected a list's ID and the TEXT of an entry
file|expected a file NAME and an optional type ENTRY (1 to 99), or cancel
file a.csv 0|expected a file NAME and an optional type ENTRY
file a.csv 2 3|expected a file NAME and an optional type ENTRY
printdialog now|expected no words after the step
down 1|expected X Y
dialog ok now|expected ok, cancel or type TEXT
dialog type|expected ok, cancel or type TEXT
answer rowfocuschanging|expected EVENT CODE
answer nosuchevent 1|expected EVENT CODE
answer rowfocuschanging 1x|expected EVENT CODE
CASES

# A retrieve that fails (argument missing) says why and creates no window.
make_db "$examples/demo.sql" "$work/demo.db"
"$qxgf" window "$examples/tabular.gfs" --db "$work/demo.db" --script "$work/steps" \
  --png "$work/out2.png" >"$work/events" 2>"$work/err" && fail "missing argument exited 0"
grep -q 'Expecting 1 retrieval arguments but got 0\.' "$work/err" || fail "no message"
[ ! -s "$work/events" ] || fail "events after a failed retrieve"

# Clicks on rows of a retrieved Gridform move the row focus: the changing event carries the
# old and new row, the changed event the new row; a click on the current row or below the
# rows moves nothing.
printf 'focus\nclick 10 30\nclick 10 70\nclick 10 60\nclick 10 200\n' >"$work/rows"
"$qxgf" window "$examples/tabular.gfs" --db "$work/demo.db" --arg 10 --script "$work/rows" \
  --png "$work/rows.png" >"$work/events" 2>"$work/err" || fail "rows: $(cat "$work/err")"
expected='clicked 10 30 1 emp_name
clicked 10 70 3 emp_name
rowfocuschanging 1 3 0 0
rowfocuschanged 3 0 0 0
clicked 10 60 2 emp_name
rowfocuschanging 3 2 0 0
rowfocuschanged 2 0 0 0
clicked 10 200 0 0'
expect_lines '^(clicked|rowfocus)' "$work/events" "$expected" "row focus events"
# The frame owns the Gridform: each event reaches it as WM_COMMAND and the frame answers
# with gfSetRC; answer 1 to the row-focus-changing event refuses the click's row move, until
# an answer 0 lets the next one through.
printf 'focus\nanswer rowfocuschanging 1\nclick 10 70\nanswer 0x802 0\nclick 10 60\n' >"$work/refuse"
"$qxgf" window "$examples/tabular.gfs" --db "$work/demo.db" --arg 10 --script "$work/refuse" \
  --png "$work/refuse.png" >"$work/events" 2>"$work/err" || fail "refuse: $(cat "$work/err")"
expected='clicked 10 70 3 emp_name
rowfocuschanging 1 3 0 0
clicked 10 60 2 emp_name
rowfocuschanging 1 2 0 0
rowfocuschanged 2 0 0 0'
expect_lines '^(clicked|rowfocus)' "$work/events" "$expected" "refused row move"
# Scroll steps move the view by rows (positions in control units); navigation keys move the
# row focus, scroll it into view, and fire the out event at the last row.
printf 'size 240 60\nscroll down\nscroll top\nscroll to 500\nfocus\nkey PageUp\nkey Down\nkey Down\nkey Ctrl+Home\n' \
  >"$work/scroll"
"$qxgf" window "$examples/tabular.gfs" --db "$work/demo.db" --arg 10 --script "$work/scroll" \
  --png "$work/scroll.png" >"$work/events" 2>"$work/err" || fail "scroll: $(cat "$work/err")"
expected='scrollvertical 84 0 0 0
scrollvertical 0 0 0 0
scrollvertical 168 0 0 0
rowfocuschanging 1 2 0 0
rowfocuschanged 2 0 0 0
scrollvertical 84 0 0 0
rowfocuschanging 2 3 0 0
rowfocuschanged 3 0 0 0
scrollvertical 168 0 0 0
downout 0 0 0 0
rowfocuschanging 3 1 0 0
rowfocuschanged 1 0 0 0
scrollvertical 0 0 0 0'
expect_lines '^(scroll|rowfocus|downout|upout|tabout)' "$work/events" "$expected" "scroll and navigation events"
echo ok

# A grid: dragging a column border resizes the column (the later columns follow, both layout
# events print); dragging inside a header moves the column (one event). The grid lines of
# the pictures show where the columns end: x of every line that runs down through the rows.
grid_lines() {
  PNGREAD_DIR=$(dirname "$0") python3 - "$1" <<'PY'
import os, sys
sys.path.insert(0, os.environ['PNGREAD_DIR'])
from pngread import read_rows
width, height, rows = read_rows(sys.argv[1])
print(' '.join(str(x) for x in range(width) if all(rows[y][x] == (192, 192, 192) for y in range(40, 80))))
PY
}
while IFS='|' read -r step events lines; do
  printf '%s\n' "$step" >"$work/grid"
  "$qxgf" window "$examples/grid.gfs" --db "$work/demo.db" --script "$work/grid" \
    --png "$work/grid.png" >"$work/events" 2>"$work/err" || fail "'$step': $(cat "$work/err")"
  [ "$(grep -E '^(layoutchanged|columnsmoved)' "$work/events" | tr '\n' ' ')" = "$events" ] ||
    fail "'$step' events: $(cat "$work/events")"
  [ "$(grid_lines "$work/grid.png")" = "$lines" ] || fail "'$step' lines: $(grid_lines "$work/grid.png")"
done <<'CASES'
focus||35 146 203
drag 35 8 60 8|layoutchanged 0 0 0 0 columnsmoved 0 0 0 0 |60 171 228
drag 80 8 200 8|layoutchanged 0 0 0 0 |35 92 203
drag 80 8 85 8||35 146 203
CASES
