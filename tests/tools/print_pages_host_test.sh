#!/usr/bin/env bash
# qxgf print on a report of twelve pages ("Page n of 12" in its footer): the pages a range,
# odd or even pages, copies and n-up columns print, read from --events, pdfinfo and
# pdftotext; the document's title; a job cancelled during its second page exits non-zero;
# red text prints black on a two-colour (--mono) printer.
set -uo pipefail
qxgf=$1 tools=$(dirname "$0")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

cat >"$work/twelve.gfs" <<'GFS'
release 9;
gridform(units=1)
header(height=20)
footer(height=20)
detail(height=300)
table(column=(type=long name=id dbname="id") retrieve="WITH RECURSIVE n(id) AS (SELECT 1 UNION ALL SELECT id + 1 FROM n WHERE id < 36) SELECT id FROM n")
column(band=detail id=1 name=id x="1" y="1" width="80" height="16")
compute(band=footer name=pages expression="'Page ' + string(page()) + ' of ' + string(pagecount())" x="1" y="1" width="200" height="16")
GFS
sqlite3 "$work/empty.db" "CREATE TABLE unused(x INTEGER);" || fail "sqlite3"

# modify text | pages the start event announces | pages of the print-page events | sheets in the PDF
while IFS='|' read -r modify start pages sheets; do
  "$qxgf" print "$work/twelve.gfs" --db "$work/empty.db" --pdf "$work/out.pdf" --events \
    --modify "$modify" >"$work/events" 2>"$work/err" || fail "$modify: $(cat "$work/err")"
  grep -q "^printstart $start " "$work/events" || fail "$modify: no start of $start pages"
  got=$(awk '$1 == "printpage" { printf "%s ", $2 }' "$work/events")
  [ "$got" = "$pages" ] || fail "$modify: pages '$got', not '$pages'"
  [ "$(pdfinfo "$work/out.pdf" | awk '/^Pages:/ { print $2 }')" = "$sheets" ] || fail "$modify: sheets"
done <<'CASES'
gridform.print.page.range='2,5,8-10'|12|2 5 8 9 10 |5
gridform.print.page.range='1-3,x'|12|1 2 3 |3
gridform.print.page.range='x1'|12|1 2 3 4 5 6 7 8 9 10 11 12 |12
gridform.print.page.rangeinclude=1|12|2 4 6 8 10 12 |6
gridform.print.page.rangeinclude=2 gridform.print.page.range='1-6,9'|12|1 3 5 9 |4
gridform.print.copies=3 gridform.print.collate=yes gridform.print.page.range='4-5'|12|4 5 4 5 4 5 |6
gridform.print.copies=3 gridform.print.collate=no gridform.print.page.range='4-5'|12|4 5 |6
gridform.print.columns=2 gridform.print.columns.width=300|6|1 2 3 4 5 6 |6
CASES

# a range that holds no page: the job runs to its end with no sheet, writes no file and
# exits 1, since nothing asked for was made
"$qxgf" print "$work/twelve.gfs" --db "$work/empty.db" --pdf "$work/none.pdf" --events \
  --modify "gridform.print.page.range='3-1'" >"$work/events" 2>"$work/err" && fail "3-1 exited 0"
grep -q "^printend 0 " "$work/events" || fail "3-1: $(cat "$work/events")"
[ ! -e "$work/none.pdf" ] || fail "3-1 wrote a document of $(pdfinfo "$work/none.pdf" | grep Pages)"
grep -q "no sheets printed, no file written" "$work/err" || fail "3-1 said: $(cat "$work/err")"

# the footer numbers the pages; the title is the document name cut to 31 characters
"$qxgf" print "$work/twelve.gfs" --db "$work/empty.db" --pdf "$work/out.pdf" \
  --modify "gridform.print.documentname='Quarterly sales by region and month 2026'" 2>"$work/err" ||
  fail "named: $(cat "$work/err")"
text=$(pdftotext -layout "$work/out.pdf" -)
for n in 1 5 12; do grep -q "Page $n of 12" <<<"$text" || fail "no 'Page $n of 12'"; done
pdfinfo "$work/out.pdf" | grep -q "^Title: *Quarterly sales by region and m$" || fail "title cut"
"$qxgf" print "$work/twelve.gfs" --db "$work/empty.db" --pdf "$work/out.pdf" 2>/dev/null || fail "unnamed"
pdfinfo "$work/out.pdf" | grep -q "^Title: *Gridform$" || fail "no name: not Gridform"

# cancelled while page 2 prints: no page 3, no document, exit 1
"$qxgf" print "$work/twelve.gfs" --db "$work/empty.db" --pdf "$work/cancel.pdf" --events \
  --cancel-at-page 2 >"$work/events" 2>"$work/err" && fail "a cancelled job exited 0"
grep -q "^printpage 3 " "$work/events" && fail "page 3 printed after the cancel"
[ ! -e "$work/cancel.pdf" ] || fail "a cancelled job left its document"
# red text: red on a colour printer, black on a two-colour one
cat >"$work/red.gfs" <<'GFS'
release 9;
gridform(units=1)
header(height=40)
detail(height=20)
table(column=(type=long name=id dbname="id") retrieve="SELECT 1 AS id")
text(band=header name=t text="RED TEXT" x="1" y="1" width="300" height="36" color="255" font.face="Arial" font.height="-20" font.weight="700" background.mode="1")
GFS
for mono in "" --mono; do
  "$qxgf" print "$work/red.gfs" --db "$work/empty.db" --pdf "$work/red.pdf" $mono 2>/dev/null || fail "red $mono"
  pdftoppm -r 72 -png -singlefile "$work/red.pdf" "$work/red${mono}" || fail "pdftoppm"
done
PNGREAD_DIR=$tools python3 - "$work/red.png" "$work/red--mono.png" <<'PY' || exit 1
import os, sys
sys.path.insert(0, os.environ['PNGREAD_DIR'])
from pngread import read_rows
def inks(path):
    """Red pixels and dark pixels of the page."""
    width, height, rows = read_rows(path)
    red = sum(1 for row in rows for p in row if p[0] > 180 and p[1] < 80 and p[2] < 80)
    dark = sum(1 for row in rows for p in row if sum(p[:3]) < 150)
    return red, dark
colour, mono = inks(sys.argv[1]), inks(sys.argv[2])
if colour[0] < 100 or colour[1] != 0 or mono[0] != 0 or mono[1] < 100:
    sys.exit('FAIL: red text (red, dark pixels): colour printer %s, two-colour printer %s' % (colour, mono))
PY
echo ok
