#!/usr/bin/env bash
# qxgf render's --scrollbars and --split: the bars a report too large for the window needs are
# in the picture (none without the flag), the split pane shows its grey bar from top to
# bottom and a second horizontal bar under the right pane; bad values are refused by name.
. "$(dirname "$0")/host_test_support.sh"
qxgf=$1 examples=$2
make_db "$examples/demo.sql" "$work/demo.db"
render() { "$qxgf" render "$examples/tabular.gfs" --db "$work/demo.db" --arg 20 "$@" 2>"$work/err"; }
render --size 150x40 --png "$work/plain.png" || fail "render plain: $(cat "$work/err")"
render --size 150x40 --scrollbars both --png "$work/bars.png" || fail "render bars: $(cat "$work/err")"
render --scrollbars vertical --split 100 --png "$work/split.png" || fail "render split: $(cat "$work/err")"

PNGREAD_DIR=$(dirname "$0") python3 - "$work" <<'PY' || exit 1
import os, sys
sys.path.insert(0, os.environ['PNGREAD_DIR'])
from pngread import read_rows
white = (255, 255, 255)
def picture(name):
    return read_rows(os.path.join(sys.argv[1], name + '.png'))
for name, bars in (('plain', False), ('bars', True)):
    w, h, rows = picture(name)
    right, bottom = rows[h // 2][w - 3], rows[h - 3][w // 2]
    if (right != white) != bars or (bottom != white) != bars:
        print('FAIL: %s: right edge %s, bottom %s' % (name, right, bottom)); sys.exit(1)
w, h, rows = picture('split')
bar = [y for y in range(h) if rows[y][99] != white]
if len(bar) != h:
    print('FAIL: the split bar at x 99 covers %d of %d rows' % (len(bar), h)); sys.exit(1)
# below each pane a bar of its own: the thumb track shows left and right of the split bar
if rows[h - 3][50] == white or rows[h - 3][170] == white:
    print('FAIL: a pane has no horizontal bar'); sys.exit(1)
PY

for bad in "--scrollbars sideways" "--split 0" "--split x" "--scrollbars"; do
  render $bad --png "$work/bad.png"
  [ $? -eq 2 ] || fail "$bad was not refused"
  grep -q -- "${bad%% *}" "$work/err" || fail "$bad: the message does not name it: $(cat "$work/err")"
done
render --split 300 --png "$work/far.png" && fail "a split past the right edge was taken"
grep -q "right edge" "$work/err" || fail "split past the edge: $(cat "$work/err")"
echo ok
