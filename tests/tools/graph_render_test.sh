#!/usr/bin/env bash
# qxgf render of a column chart from a SQLite fixture: each column's height, measured from
# the axis in the PNG, stands to the others as the sums of the rows do.
. "$(dirname "$0")/host_test_support.sh"
qxgf=$1 fixtures=$2

make_db "$fixtures/graph_sales.sql" "$work/sales.db"
"$qxgf" render "$fixtures/graph_sales.gfs" --db "$work/sales.db" --png "$work/chart.png" \
  --size 320x220 2>"$work/err" || fail "render: $(cat "$work/err")"

PNGREAD_DIR=$(dirname "$0") python3 - "$work/chart.png" <<'PY' || exit 1
import os, sys
sys.path.insert(0, os.environ['PNGREAD_DIR'])
from pngread import read_rows
width, height, rows = read_rows(sys.argv[1])
east, west = (0x1F, 0x77, 0xB4), (0xFF, 0x7F, 0x0E)   # the first two series colours
def columns(color):
    """(left x, top y, bottom y) of each run of columns of the colour, left to right."""
    found, x = [], 0
    while x < width:
        ys = [y for y in range(height) if rows[y][x] == color]
        if len(ys) > 3:
            # the middle of this column of colour, measured where it is widest
            start = x
            while x < width and sum(rows[y][x] == color for y in range(height)) > 3: x += 1
            mid = (start + x) // 2
            ys = [y for y in range(height) if rows[y][mid] == color]
            found.append((start, min(ys), max(ys)))
        x += 1
    return found
for name, color, sums in (('East', east, [10, 20, 30, 40, 50]), ('West', west, [5, 15, 25, 35, 45])):
    bars = [b for b in columns(color) if b[2] - b[1] > 3 and b[0] < 260]
    if len(bars) != 5: sys.exit('FAIL: %s: %d columns found: %r' % (name, len(bars), bars))
    base = max(b[2] for b in bars)
    per_unit = (base - bars[4][1]) / sums[4] if name == 'East' else per_unit
    for (x, top, bottom), v in zip(bars, sums):
        if abs((base - top) - v * per_unit) > 2:
            sys.exit('FAIL: %s column at x=%d is %d high for %d (%.2f a unit)' % (name, x, base - top, v, per_unit))
PY
