#!/usr/bin/env bash
# qxgf print: the grouped example on one PDF page with its regions, orders and totals, the
# group header's colour on the screen but not on paper; the print events with --events; a
# job cancelled at a page exits non-zero; a command without --pdf is a usage error.
set -uo pipefail
qxgf=$1 examples=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

"$qxgf" makedb "$examples/demo.sql" "$work/demo.db" >/dev/null || fail "makedb"
"$qxgf" print "$examples/grouped.gfs" --db "$work/demo.db" --pdf "$work/grouped.pdf" --events \
  >"$work/events" 2>"$work/err" || fail "print: $(cat "$work/err")"
[ "$(cat "$work/events")" = "printstart 1 0
printpage 1 0
printend 1 0" ] || fail "events: $(cat "$work/events")"
grep -q "page 1 of 1" "$work/err" || fail "no progress: $(cat "$work/err")"
pdfinfo "$work/grouped.pdf" | grep -q "^Pages: *1$" || fail "not one page"
pdfinfo "$work/grouped.pdf" | grep -q "^Title: *Orders by region$" || fail "title"
text=$(pdftotext -layout "$work/grouped.pdf" -)
for word in East North West 120.50 80.00 200.50 45.25 300.00 19.75 319.75 565.50 Total; do
  grep -q "$word" <<<"$text" || fail "$word missing from the page: $text"
done

# the header colour (15780518: red 166, green 203, blue 240) on the screen, not on paper
"$qxgf" render "$examples/grouped.gfs" --db "$work/demo.db" --png "$work/screen.png" \
  2>"$work/err" || fail "render: $(cat "$work/err")"
pdftoppm -r 72 -png -singlefile "$work/grouped.pdf" "$work/paper" || fail "pdftoppm"
PNGREAD_DIR=$(dirname "$0") python3 - "$work/screen.png" "$work/paper.png" <<'PY' || exit 1
import os, sys
sys.path.insert(0, os.environ['PNGREAD_DIR'])
from pngread import read_rows
def holds(path, color):
    """Pixels within 2 of the colour on every channel."""
    width, height, rows = read_rows(path)
    return sum(all(abs(a - b) <= 2 for a, b in zip(p, color)) for row in rows for p in row)
header = (166, 203, 240)
screen, paper = holds(sys.argv[1], header), holds(sys.argv[2], header)
if screen < 100 or paper != 0:
    sys.exit('FAIL: header colour pixels: screen %d, paper %d' % (screen, paper))
PY

# cancelled at its first page: no document, exit 1
"$qxgf" print "$examples/grouped.gfs" --db "$work/demo.db" --pdf "$work/cancelled.pdf" \
  --cancel-at-page 1 >/dev/null 2>"$work/err" && fail "a cancelled print exited 0"
grep -q "did not run to its end" "$work/err" || fail "no reason: $(cat "$work/err")"
[ ! -e "$work/cancelled.pdf" ] || fail "a cancelled print left its document"

"$qxgf" print "$examples/grouped.gfs" >/dev/null 2>&1
[ $? -eq 2 ] || fail "no --pdf is no usage error"
echo ok
