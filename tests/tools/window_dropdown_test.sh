#!/usr/bin/env bash
# qxgf render and window --dropdown COLUMN: the list of the column's drop-down is open in the
# picture, under the cell of the current row, with a line per entry and the item's value
# highlighted (a drop-down list and a drop-down Gridform of the freeform example); a column
# that cannot show one is refused by name.
. "$(dirname "$0")/host_test_support.sh"
qxgf=$1 examples=$2
make_db "$examples/demo.sql" "$work/demo.db"
render() { "$qxgf" render "$examples/freeform.gfs" --db "$work/demo.db" --arg 2 "$@" 2>"$work/err"; }
render --png "$work/closed.png" || fail "render: $(cat "$work/err")"
render --dropdown state --png "$work/state.png" || fail "--dropdown state: $(cat "$work/err")"
render --dropdown rep_id --png "$work/rep.png" || fail "--dropdown rep_id: $(cat "$work/err")"
printf 'focus\n' >"$work/steps"
"$qxgf" window "$examples/freeform.gfs" --db "$work/demo.db" --arg 2 --script "$work/steps" \
  --dropdown state --png "$work/window.png" >/dev/null 2>"$work/err" || fail "window --dropdown: $(cat "$work/err")"

# Each open list: the highlighted entry (the customer's value) and the entries above and
# below it inside the list's black frame, counted as bands of text lines.
PNGREAD_DIR=$(dirname "$0") python3 - "$work" <<'PY' || exit 1
import os, sys
sys.path.insert(0, os.environ['PNGREAD_DIR'])
from pngread import read_rows
black, navy = (0, 0, 0), (0, 0, 128)

def open_list(name):
    """(entries, highlighted entry index) of the open list, None when no list is open."""
    w, h, rows = read_rows(os.path.join(sys.argv[1], name + '.png'))
    lit = [y for y in range(h) if sum(p == navy for p in rows[y]) > 40]
    if not lit:
        return None
    y0 = lit[-1]                                  # the list lies below the cell
    xs = [x for x in range(w) if rows[y0][x] == navy]
    left, right = xs[0] - 1, xs[-1] + 1           # the frame's columns
    if rows[y0][left] != black or rows[y0][right] != black:
        return None
    framed = lambda y: all(rows[y][x] == black for x in range(left, right + 1))
    top = y0
    while top > 0 and not framed(top):
        top -= 1
    bottom = y0
    while bottom < h - 1 and not framed(bottom):
        bottom += 1
    entries, highlighted, inked = 0, None, False
    for y in range(top + 1, bottom):
        line = rows[y][left + 1:right]
        ink = len(set(line)) > 1                  # text on its line's background
        if ink and not inked:
            entries += 1
            if rows[y][left + 1] == navy:
                highlighted = entries
        inked = ink
    return entries, highlighted

expect = {'closed': None, 'state': (2, 2), 'rep': (2, 2), 'window': (2, 2)}
for name, wanted in expect.items():
    got = open_list(name)
    if got != wanted:
        print('FAIL: %s: the open list shows (entries, highlighted) %s, expected %s' % (name, got, wanted))
        sys.exit(1)
PY

# A column that cannot drop down, by why; a missing operand is a usage error.
while IFS='|' read -r column message; do
  render --dropdown "$column" --png "$work/bad.png" && fail "--dropdown $column exited 0"
  grep -qF -- "--dropdown $column: $message" "$work/err" || fail "--dropdown $column: $(cat "$work/err")"
done <<'CASES'
nosuch|the Gridform has no such column
cust_name|the column has no drop-down list or drop-down Gridform
cust_id|the column cannot become the current cell
CASES
"$qxgf" render "$examples/freeform.gfs" --dropdown state --png "$work/bad.png" 2>"$work/err" &&
  fail "--dropdown without rows exited 0"
grep -qF -- "--dropdown state: the Gridform has no rows" "$work/err" || fail "no rows: $(cat "$work/err")"
render --png "$work/bad.png" --dropdown
[ $? -eq 2 ] && grep -qF -- "--dropdown needs a value" "$work/err" || fail "missing operand: $(cat "$work/err")"
echo ok
