#!/usr/bin/env bash
# qxgf modify: the answer on its line and the exit status, the definition after the
# statements (--syntax), a picture that shows a zoom (--png), a note on standard error for a
# sort text that does not read, and the rows a retrieve with --arg brought, under the Modify.
. "$(dirname "$0")/host_test_support.sh"
qxgf=$1
cat > "$work/z.gfs" <<'GFS'
release 9;
gridform(units=1 processing=0)
header(height=100 color="16777215")
summary(height=0)
footer(height=0)
detail(height=10)
table(column=(type=long name=k dbname="k"))
rectangle(band=header name=r x="0" y="0" width="40" height="40" brush.color="255" pen.color="255")
text(band=header name=t text="x" x="50" y="50" width="20" height="12")
GFS

out=$("$qxgf" modify "$work/z.gfs" "gridform.zoom=200" "t.text='A'" --syntax --png "$work/z200.png") ||
  fail "modify with zoom 200"
[ "$(printf '%s\n' "$out" | head -n 1)" = "" ] || fail "a successful Modify answers an empty line"
printf '%s' "$out" | grep -q 'text(name=t band=header .* text="A"' || fail "--syntax lacks the new text"
"$qxgf" modify "$work/z.gfs" "gridform.zoom=100" --png "$work/z100.png" >/dev/null || fail "zoom 100"

out=$("$qxgf" modify "$work/z.gfs" "gridform.zoom = 120 gridform.readonly = maybe" 2>/dev/null)
[ $? -eq 1 ] || fail "a refused value exits 1"
[ "$out" = "Line 1  Column 46: incorrect syntax." ] || fail "refused value answered: $out"

err=$("$qxgf" modify "$work/z.gfs" "gridform.table.sort='nosuch +'" 2>&1 >/dev/null) ||
  fail "a sort that does not read still succeeds"
printf '%s' "$err" | grep -q '^note: gridform.table.sort' || fail "no note for the sort: $err"

# structure: a text made, a column destroyed and made again, a table replaced; each shows in
# the written syntax and paints
out=$("$qxgf" modify "$work/z.gfs" "create text(band=header name=t9 text='made' x='1' y='60' width='40' height='12') t9.text='A'" \
  "destroy column #1 create tablecolumn((type=char(4) name=w dbname=\"w\"))" \
  "table(column=(type=char(4) name=w dbname=\"w\") column=(type=long name=n dbname=\"n\"))" \
  --syntax --png "$work/made.png") || fail "create, destroy and table"
printf '%s' "$out" | grep -q 'text(name=t9 band=header .* text="A"' || fail "the made text is not written"
printf '%s' "$out" | grep -q 'column=(type=char(4) .*name=w dbname="w"' || fail "the new table is not written"
[ -s "$work/made.png" ] || fail "no picture after the structure changed"

# --arg: the rows of group 2 retrieved before the Modify gives them a sort; an argument
# without a connection is refused
printf 'create table v (g integer, n integer);\ninsert into v values (1, 5), (2, 7), (2, 9), (2, 8), (3, 1);\n' >"$work/v.sql"
"$qxgf" makedb "$work/v.sql" "$work/v.db" >/dev/null || fail "makedb"
cat > "$work/v.gfs" <<'GFS'
release 9;
gridform(units=1)
detail(height=10)
table(column=(type=long name=n dbname="n") retrieve="SELECT n FROM v WHERE g = :g" arguments=(("g", number)))
GFS
out=$("$qxgf" modify "$work/v.gfs" --db "$work/v.db" --arg 2 "gridform.table.sort='n D'" \
  --describe "evaluate('n', 3)" "evaluate('rowcount()', 1)" gridform.table.sort 2>"$work/err") ||
  fail "modify --arg: $(cat "$work/err")"
[ "$out" = "$(printf '\n8\n3\nn D')" ] || fail "modify --arg answered: $out"
"$qxgf" modify "$work/v.gfs" --arg 2 "gridform.table.sort='n D'" 2>"$work/err" >/dev/null
[ $? -eq 2 ] && grep -q -- "--arg needs a connection" "$work/err" || fail "--arg without a connection: $(cat "$work/err")"

# the rectangle's right edge: pixel 39 at zoom 100, pixel 79 at zoom 200
PNGREAD_DIR=$(dirname "$0") python3 - "$work" <<'PY' || exit 1
import os, sys
sys.path.insert(0, os.environ['PNGREAD_DIR'])
from pngread import read_rows
red = (255, 0, 0)
for name, edge, beyond in (('z100', 39, 79), ('z200', 79, 80)):
    _, _, rows = read_rows(os.path.join(sys.argv[1], name + '.png'))
    if rows[20][edge] != red or rows[20][beyond] == red:
        print('FAIL: %s: the rectangle does not end at pixel %d' % (name, edge))
        sys.exit(1)
PY
echo ok
