#!/usr/bin/env bash
# qxgf print: the grouped example on one PDF page with its regions, orders and totals, the
# group header's colour on the screen but not on paper; the print events with --events; a
# job cancelled at a page exits non-zero; nested reports inside their rows, one longer than
# a page going on over the next pages, also one nested inside another; graphs copied from
# the screen's drawing; a file that cannot be written fails with its reason; print.filename
# replaces a link planted at its name and the host says where it went; a command without
# --pdf is a usage error.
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

# nested reports on paper: each department's employees inside its row, laid out at the
# printer's resolution (the child's header as wide on paper as on the screen, not a quarter
# of it), the child's header colour absent
"$qxgf" print "$examples/nested.gfs" --db "$work/demo.db" --pdf "$work/nested.pdf" 2>"$work/err" ||
  fail "nested print: $(cat "$work/err")"
grep -q "failed" "$work/err" && fail "nested print said: $(cat "$work/err")"
text=$(pdftotext -layout "$work/nested.pdf" -)
for line in "Engineering" "Employee +Salary" "Ann Baker +52,000.00" "Dan O'Brien +48,500.50" \
            "Raj Patel +45,250.25" "Sales" "Eve Chen +61,000.00" "Lu Wang"; do
  grep -Eq "$line" <<<"$text" || fail "'$line' missing from the nested page: $text"
done
# "Salary" ends 820 units (2.14 inches at 96 dpi) from the child's left: its right edge on the
# page, in points, lies near the report's left (100 + 37 units from the parent's) plus that
salary=$(pdftotext -bbox "$work/nested.pdf" - | grep -m1 '>Salary<' | sed 's/.*xMax="\([0-9.]*\)".*/\1/')
awk -v x="$salary" 'BEGIN { exit !(x > 160 && x < 200) }' || fail "Salary ends at ${salary}pt"
pdftoppm -r 72 -png -singlefile "$work/nested.pdf" "$work/nested" || fail "pdftoppm nested"
PNGREAD_DIR=$(dirname "$0") python3 - "$work/nested.png" <<'PY' || exit 1
import os, sys
sys.path.insert(0, os.environ['PNGREAD_DIR'])
from pngread import read_rows
width, height, rows = read_rows(sys.argv[1])
grey = sum(p == (240, 240, 240) for row in rows for p in row)   # the child header's 15790320
if grey >= 100:                                                  # a filled band: thousands
    sys.exit('FAIL: %d pixels of the child header colour on paper' % grey)
PY

# printed from a window (the print dialog answered OK): the children retrieve through the
# connection the host lends, and after the print the window shows them as it did before
printf 'dialog ok\nprintdialog\n' >"$work/print.steps"
"$qxgf" window "$examples/nested.gfs" --db "$work/demo.db" --script "$work/print.steps" \
  --png "$work/after.png" --pdf "$work/window.pdf" >"$work/events" 2>"$work/err" ||
  fail "window print: $(cat "$work/err")"
pdftotext -layout "$work/window.pdf" - | grep -Eq "Eve Chen +61,000.00" || fail "no child rows printed from the window"
"$qxgf" render "$examples/nested.gfs" --db "$work/demo.db" --png "$work/before.png" 2>"$work/err" ||
  fail "render nested: $(cat "$work/err")"
PNGREAD_DIR=$(dirname "$0") python3 - "$work/before.png" "$work/after.png" <<'PY' || exit 1
import os, sys
sys.path.insert(0, os.environ['PNGREAD_DIR'])
from pngread import read_rows
before, after = read_rows(sys.argv[1]), read_rows(sys.argv[2])
if before != after:
    sys.exit('FAIL: the window after the print differs from the one before')
PY

# a child longer than a page: its rows go on over the following pages under its header
# bands, each row whole on one page (a row cut by a page's edge shows on both), with child
# rows whose height does and does not divide the page, also at 1200 dpi, where the child is
# taller than drawing coordinates reach (32767 pixels); the print preview pages it alike
departments() {                           # the two departments and the employee table
  echo "create table department (dept_id integer primary key, dept_name varchar(40));"
  echo "insert into department values (10, 'Engineering'), (20, 'Sales');"
  echo "create table employee (emp_id integer primary key, emp_name varchar(40), salary decimal(10,2), dept_id integer);"
}
{
  departments
  for i in $(seq 1 150); do echo "insert into employee values ($i, 'Person $i', $((1000 + i)).50, 10);"; done
  echo "insert into employee values (151, 'Seller 151', 2151.00, 20);"
} >"$work/tall.sql"
"$qxgf" makedb "$work/tall.sql" "$work/tall.db" >/dev/null || fail "makedb tall"
sed 's/detail(height=400)/detail(height=400 height.autosize=yes)/' "$examples/nested.gfs" >"$work/tall.gfs"
while read -r row_height dpi; do
  sed "s/detail(height=64)/detail(height=$row_height)/" "$examples/d_employees.gfs" >"$work/d_employees.gfs"
  "$qxgf" print "$work/tall.gfs" --db "$work/tall.db" --pdf "$work/tall.pdf" --dpi "$dpi" 2>"$work/err" ||
    fail "tall print ($row_height): $(cat "$work/err")"
  pages=$(pdfinfo "$work/tall.pdf" | sed -n 's/^Pages: *//p')
  [ "$pages" -ge 3 ] || fail "150 child rows of $row_height on $pages pages"
  people=$(pdftotext -layout "$work/tall.pdf" - | grep -Eo 'Person [0-9]+' | sort | uniq -c)
  [ "$(wc -l <<<"$people")" -eq 150 ] || fail "not every child row of $row_height printed: $people"
  grep -qv '^ *1 ' <<<"$people" && fail "rows of $row_height cut by a page: $(grep -v '^ *1 ' <<<"$people")"
  pdftotext -f "$pages" -l "$pages" -layout "$work/tall.pdf" - | grep -q "Seller 151" ||
    fail "the second department is not on the last page ($row_height)"
  for page in $(seq 1 "$pages"); do   # the child's header above its rows on every page
    first=$(pdftotext -f "$page" -l "$page" -layout "$work/tall.pdf" - | grep -Em1 'Employee|Person')
    grep -q Employee <<<"$first" || fail "page $page ($row_height) starts its child rows without the header"
    # the preview shows the page as printed: as many lines in the Salary column (its
    # heading and the amounts), the preview's page table counting the child's pages
    printed=$(pdftotext -f "$page" -l "$page" -layout "$work/tall.pdf" - | grep -Ec 'Salary|[0-9],[0-9]{3}\.[0-9]{2}')
    { echo "size 400 1200"; for _ in $(seq 2 "$page"); do echo "scroll pagedown"; done
      echo "describe evaluate('pagecount()',1)"; } >"$work/page.steps"
    "$qxgf" window "$work/tall.gfs" --db "$work/tall.db" --modify "gridform.print.preview=yes" \
      --script "$work/page.steps" --png "$work/page.png" >"$work/events" 2>"$work/err" ||
      fail "preview page $page ($row_height): $(cat "$work/err")"
    [ "$(tail -n1 "$work/events")" = "$pages" ] || fail "preview counts $(tail -n1 "$work/events") pages, not $pages"
    shown=$(PNGREAD_DIR=$(dirname "$0") python3 - "$work/page.png" <<'PY'
import os, sys
sys.path.insert(0, os.environ['PNGREAD_DIR'])
from pngread import read_rows
width, height, rows = read_rows(sys.argv[1])
dark = lambda p: max(p) < 0x80
# runs of text lines at the Salary column, on the sheet (the window's and the sheet's edges
# are dark at x 300 too)
lines, inside = 0, False
for row in rows:
    ink = any(dark(p) for p in row[150:230]) and not dark(row[300])
    lines, inside = lines + (ink and not inside), ink
print(lines)
PY
)
    [ "$shown" = "$printed" ] || fail "preview page $page ($row_height) shows $shown Salary lines, paper $printed"
  done
done <<'CASES'
64 300
77 300
77 1200
CASES

# a report nested inside a nested report: an employee's 150 tasks go on over the following
# pages, each task whole on one page, under the employees' header and then the tasks' header
# on each of them; the preview counts as many pages
{
  departments
  echo "insert into employee values (1, 'Person 1', 1.00, 10), (2, 'Person 2', 2.00, 10), (3, 'Seller 3', 3.00, 20);"
  echo "create table task (task_id integer primary key, task_name varchar(40), emp_id integer);"
  for i in $(seq 1 150); do echo "insert into task values ($i, 'Task $i', 2);"; done
  echo "insert into task values (151, 'Task 151', 1);"
} >"$work/deep.sql"
"$qxgf" makedb "$work/deep.sql" "$work/deep.db" >/dev/null || fail "makedb deep"
sed 's/detail(height=64)/detail(height=64 height.autosize=yes)/' "$examples/d_employees.gfs" >"$work/d_employees.gfs"
echo 'report(band=detail name=r_tasks dataobject="d_tasks" x="100" y="64" height="200" width="1200" border="0" height.autosize=yes nest_arguments=(("emp_id")))' \
  >>"$work/d_employees.gfs"
cat >"$work/d_tasks.gfs" <<'GFS'
release 9;
gridform(units=0 processing=0)
header(height=56)
summary(height=0)
footer(height=0)
detail(height=64)
table(column=(type=long key=yes name=task_id dbname="task.task_id")
      column=(type=char(40) name=task_name dbname="task.task_name")
      retrieve="SELECT task_id, task_name FROM task WHERE emp_id = :emp ORDER BY task_id"
      arguments=(("emp", number)))
text(band=header text="Task" x="9" y="4" height="48" width="500" name=t_task font.face="Arial" font.height="-9" font.weight="700")
column(band=detail id=2 x="9" y="4" height="56" width="500" format="[general]" name=task_name font.face="Arial" font.height="-9")
GFS
"$qxgf" print "$work/tall.gfs" --db "$work/deep.db" --pdf "$work/deep.pdf" 2>"$work/err" ||
  fail "deep print: $(cat "$work/err")"
pages=$(pdfinfo "$work/deep.pdf" | sed -n 's/^Pages: *//p')
tasks=$(pdftotext -layout "$work/deep.pdf" - | grep -Eo 'Task [0-9]+' | sort | uniq -c)
[ "$(wc -l <<<"$tasks")" -eq 151 ] || fail "not every task printed: $tasks"
grep -qv '^ *1 ' <<<"$tasks" && fail "tasks cut by a page: $(grep -v '^ *1 ' <<<"$tasks")"
for page in $(seq 3 "$pages"); do        # pages 3 on go on with Person 2's tasks
  heads=$(pdftotext -f "$page" -l "$page" -layout "$work/deep.pdf" - | grep -Eo 'Employee|Task( [0-9]+)?' | head -3 | xargs)
  [[ "$heads" == "Employee Task Task "* ]] || fail "page $page of $pages starts with $heads"
done
pdftotext -f "$pages" -l "$pages" -layout "$work/deep.pdf" - | grep -q "Seller 3" || fail "Sales is not on the last page"
printf 'describe evaluate(%s,1)\n' "'pagecount()'" >"$work/count.steps"
"$qxgf" window "$work/tall.gfs" --db "$work/deep.db" --modify "gridform.print.preview=yes" \
  --script "$work/count.steps" --png "$work/deep.png" >"$work/events" 2>"$work/err" || fail "deep preview: $(cat "$work/err")"
[ "$(tail -n1 "$work/events")" = "$pages" ] || fail "the preview counts $(tail -n1 "$work/events") pages, paper $pages"

# a graph on paper: drawn as on the screen and copied, the copy (less its last column and
# row) stretched over the graph's place at the screen's resolution; a graph wider than the
# window (240 pixels) prints the part that fits; one left of the page prints nothing
while read -r modify widths; do
  "$qxgf" print "$examples/graph.gfs" --db "$work/demo.db" --modify "$modify" --pdf "$work/graph.pdf" \
    2>"$work/err" || fail "graph print ($modify): $(cat "$work/err")"
  images=$(pdfimages -list "$work/graph.pdf" | awk 'NR > 2 { print $4, $5, $13, $14 }')
  if [ "$widths" = none ]; then
    [ -z "$images" ] || fail "a graph left of the page printed: $images"
    continue
  fi
  [ "$(wc -l <<<"$images")" -eq 1 ] || fail "graph ($modify): images $images"
  read -r width height xppi yppi <<<"$images"
  [ "$width" -ge "${widths% *}" ] && [ "$width" -le "${widths#* }" ] && [ "$height" -ge 286 ] &&
    [ "$height" -le 288 ] && [ "$xppi" -ge 95 ] && [ "$xppi" -le 97 ] && [ "$yppi" -ge 95 ] &&
    [ "$yppi" -le 97 ] || fail "graph ($modify) printed as $images"
done <<'CASES'
gr_sales.width=1130 239 239
gr_sales.width=800 172 174
gr_sales.x=-400 none
CASES

# a file that cannot be written fails the print, naming the file and the reason, and
# nothing is claimed printed; an earlier file at the name stays as it was
while IFS='|' read -r out reason; do
  out=${out//WORK/$work}
  "$qxgf" print "$examples/grouped.gfs" --db "$work/demo.db" --pdf "$out" >/dev/null 2>"$work/err" &&
    fail "a print to $out exited 0"
  grep -qF "cannot write $out: $reason" "$work/err" || fail "$out: no reason: $(cat "$work/err")"
  grep -q "printed to" "$work/err" && fail "$out: claimed printed: $(cat "$work/err")"
done <<'CASES'
/dev/full|No space left on device
WORK/nowhere/out.pdf|No such file or directory
WORK|Is a directory
CASES

# standard output sent to a file: the document lands in that file, /dev/stdout stays a link
"$qxgf" print "$examples/grouped.gfs" --db "$work/demo.db" --pdf /dev/stdout >"$work/stdout.pdf" 2>"$work/err" ||
  fail "print to /dev/stdout: $(cat "$work/err")"
pdfinfo "$work/stdout.pdf" | grep -q "^Pages: *1$" || fail "no document on standard output"
[ -L /dev/stdout ] || fail "/dev/stdout was replaced"

# print.filename lies in the print directory ($TMPDIR): a link planted at its name is
# replaced, not written through, and the host says where the file went
mkdir "$work/spool"
echo precious >"$work/victim"
ln -s "$work/victim" "$work/spool/named.pdf"
TMPDIR=$work/spool "$qxgf" print "$examples/grouped.gfs" --db "$work/demo.db" --pdf "$work/unused.pdf" \
  --modify "gridform.print.filename='named.pdf'" 2>"$work/err" || fail "named print: $(cat "$work/err")"
grep -qF "1 sheets printed to $work/spool/named.pdf" "$work/err" || fail "where it went: $(cat "$work/err")"
[ "$(cat "$work/victim")" = precious ] || fail "the planted link was written through"
[ ! -L "$work/spool/named.pdf" ] && pdfinfo "$work/spool/named.pdf" >/dev/null || fail "no named document"

"$qxgf" print "$examples/grouped.gfs" >/dev/null 2>&1
[ $? -eq 2 ] || fail "no --pdf is no usage error"
echo ok
