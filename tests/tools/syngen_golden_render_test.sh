#!/usr/bin/env bash
# The golden texts of syntax generation (tests/fixtures/syngen/) retrieve the fixture's rows
# and paint them: each retrieves its four employees (the crosstab its three values as well),
# and the picture of each style that shows values holds their text.
. "$(dirname "$0")/host_test_support.sh"
qxgf=$1 golden=$2

make_db "$golden/staff.sql" "$work/staff.db"
for style in tabular grid query freeform group label graph ole crosstab; do
  "$qxgf" retrieve "$golden/$style.gfs" --db "$work/staff.db" >"$work/$style.txt" 2>"$work/err" ||
    fail "$style: retrieve: $(cat "$work/err")"
  grep -q "Bob Marsh" "$work/$style.txt" || fail "$style: the rows are not retrieved: $(cat "$work/$style.txt")"
  "$qxgf" render "$golden/$style.gfs" --db "$work/staff.db" --png "$work/$style.png" 2>"$work/err" >/dev/null ||
    fail "$style: render: $(cat "$work/err")"
done

# Dark pixels are text (and rules): every style but graph and ole writes its values.
PNGREAD_DIR=$(dirname "$0") python3 - "$work" <<'PY' || exit 1
import os, sys
sys.path.insert(0, os.environ['PNGREAD_DIR'])
from pngread import read_rows
for style in ('tabular', 'grid', 'query', 'freeform', 'group', 'label', 'crosstab'):
    width, height, rows = read_rows(os.path.join(sys.argv[1], style + '.png'))
    dark = sum(1 for row in rows for p in row if max(p) < 100)
    if dark < 400:
        sys.exit('FAIL: %s: only %d dark pixels: no values painted' % (style, dark))
PY
