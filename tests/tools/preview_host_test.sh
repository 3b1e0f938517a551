#!/usr/bin/env bash
# qxgf render and window in print preview: the rulers of the PNG probed pixel by pixel (18
# pixels thick, inch ticks of 15, 12, 9, 7 and 4 pixels, the dashed blue margin box a
# quarter inch in, where the printer cannot print), and a window script dragging the left
# margin marker: the margin Describe answers, the event printed once, a second drop at the
# same place changing nothing; then line steps scrolling the sheet within the page.
set -uo pipefail
qxgf=$1 examples=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

"$qxgf" makedb "$examples/demo.sql" "$work/demo.db" >/dev/null || fail "makedb"
preview='gridform.print.preview=yes gridform.print.preview.rulers=yes'
"$qxgf" render "$examples/grouped.gfs" --db "$work/demo.db" --modify "$preview" \
  --png "$work/preview.png" --size 600x500 >/dev/null 2>"$work/err" || fail "render: $(cat "$work/err")"

PNGREAD_DIR=$(dirname "$0") python3 - "$work/preview.png" <<'PY' || exit 1
import os, sys
sys.path.insert(0, os.environ['PNGREAD_DIR'])
from pngread import read_rows
width, height, rows = read_rows(sys.argv[1])
dark = lambda p: max(p) < 0x60
def tick(x):
    """Dark pixels in column x of the top ruler, from its inner edge upwards."""
    n, y = 0, 17
    while y >= 0 and dark(rows[y][x]): n, y = n + 1, y - 1
    return n
if rows[18][200] != (0, 0, 0): sys.exit('FAIL: the sheet does not start 18 pixels down: %r' % (rows[18][200],))
if rows[17][200] == (255, 255, 255): sys.exit('FAIL: the ruler is white')
# 96 dpi: the second inch from x = 18 + 96, a tick every 6 pixels
lengths = [tick(18 + 96 + 6 * i) for i in range(17)]
if lengths != [15, 4, 7, 4, 9, 4, 7, 4, 12, 4, 7, 4, 9, 4, 7, 4, 15]:
    sys.exit('FAIL: tick lengths %r' % lengths)
blue = [y for y in range(60, 400) if rows[y][42] == (0, 0, 255)]
if not 40 < len(blue) < 300: sys.exit('FAIL: the margin box at x=42 is not dashed blue (%d blue)' % len(blue))
PY

cat >"$work/drag" <<'SCRIPT'
down 42 5
move 60 5
move 90 5
up 90 5
describe gridform.print.margin.left
down 90 5
up 90 5
describe gridform.print.margin.left
SCRIPT
"$qxgf" window "$examples/grouped.gfs" --db "$work/demo.db" --modify "$preview" --script "$work/drag" \
  --png "$work/drag.png" >"$work/events" 2>"$work/err" || fail "window: $(cat "$work/err")"
# 90 - 18 + 1 = 73 pixels from the paper's edge, in Gridform units: 334
[ "$(grep -c '^printmarginchange' "$work/events")" = 1 ] || fail "margin change events: $(cat "$work/events")"
[ "$(grep -c '^334$' "$work/events")" = 2 ] || fail "the margin: $(cat "$work/events")"

# scrolling within the page: two line steps of a fifth of the window (64 pixels) and a
# step back move the sheet up 64 pixels, its top ruler out of the picture
printf 'scroll down\nscroll down\nscroll up\n' >"$work/scroll"
"$qxgf" window "$examples/grouped.gfs" --db "$work/demo.db" --modify "$preview" --script "$work/scroll" \
  --png "$work/scroll.png" >"$work/events" 2>"$work/err" || fail "window: $(cat "$work/err")"
[ "$(grep -c '^scrollvertical' "$work/events")" = 3 ] || fail "scroll events: $(cat "$work/events")"
PNGREAD_DIR=$(dirname "$0") python3 - "$work/scroll.png" <<'PY' || exit 1
import os, sys
sys.path.insert(0, os.environ['PNGREAD_DIR'])
from pngread import read_rows
width, height, rows = read_rows(sys.argv[1])
if rows[0][200] != (255, 255, 255): sys.exit('FAIL: the top ruler still shows: %r' % (rows[0][200],))
if rows[5][10] == (255, 255, 255): sys.exit('FAIL: the left ruler went with it')
PY

# render --scroll in preview shows the top of the row's page, its top ruler with it
"$qxgf" render "$examples/grouped.gfs" --db "$work/demo.db" --modify "$preview" --scroll 4 \
  --png "$work/row.png" >/dev/null 2>"$work/err" || fail "render --scroll: $(cat "$work/err")"
PNGREAD_DIR=$(dirname "$0") python3 - "$work/row.png" <<'PY' || exit 1
import os, sys
sys.path.insert(0, os.environ['PNGREAD_DIR'])
from pngread import read_rows
width, height, rows = read_rows(sys.argv[1])
if rows[18][200] != (0, 0, 0): sys.exit('FAIL: not the top of a page: %r' % (rows[18][200],))
PY
echo ok
