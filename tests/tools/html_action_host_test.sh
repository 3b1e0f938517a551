#!/usr/bin/env bash
# html_action_host_test.sh QXGF - posts of an interactive page replayed by the host on a fresh
# Gridform each time, as a web server would run it per request: each page's context is
# taken from the self link of a button of the page (no client script), what the user
# changed is appended, and `qxgf html --action` replays it and writes the next page. Edit,
# AppendRow, DeleteRow, PageNext and Update end with the SQLite table exactly as expected;
# a post whose keys are injected, a bad action and a context that does not read exit 1,
# write nothing to the database and say why.
. "$(dirname "$0")/host_test_support.sh"
qxgf=$1

cat >"$work/page.sql" <<'SQL'
create table t (id INTEGER PRIMARY KEY, name VARCHAR(20) NOT NULL, amount REAL);
insert into t values (1, 'one', 1.5);
insert into t values (2, 'two', 3);
insert into t values (3, 'three', 4.5);
insert into t values (4, 'four', 6);
insert into t values (5, 'five', 7.5);
SQL
make_db "$work/page.sql" "$work/page.db"

cat >"$work/page.gfs" <<'GFS'
release 9;
gridform(units=1 htmlgf=yes)
htmlgen(pagesize="2" generatejavascript="no" selflink="/post")
detail(height=20)
footer(height=30)
table(column=(type=long name=id dbname="id" key=yes update=yes)
 column=(type=char(20) name=name dbname="name" update=yes)
 column=(type=number name=amount dbname="amount" update=yes)
 retrieve="select id, name, amount from t order by id" update="t")
column(band=detail id=1 name=id x="1" y="1" width="40" height="16" tabsequence=10)
column(band=detail id=2 name=name x="50" y="1" width="80" height="16" tabsequence=20)
column(band=detail id=3 name=amount x="140" y="1" width="40" height="16" tabsequence=30)
button(band=footer name=next text="Next" action="4" x="1" y="1" width="40" height="20")
GFS

# context PAGE: the context of the page's self link, decoded.
context() {
  python3 - "$1" <<'PY'
import html, re, sys, urllib.parse
page = open(sys.argv[1], encoding="utf-8").read()
links = re.findall(r'HREF="([^"]*)"', page)
assert links, "no self link in the page"
query = urllib.parse.urlsplit(html.unescape(links[0])).query
print(dict(urllib.parse.parse_qsl(query, keep_blank_values=True))["htmlgf_context"], end="")
PY
}
rows() { python3 -c 'import sqlite3,sys; print("|".join(" ".join(str(v) for v in r) for r in sqlite3.connect(sys.argv[1]).execute("select id, name, amount from t order by id")))' "$work/page.db"; }
# post N ACTION CLIENT: replays the post of page N-1 with the client's changes appended;
# the answer is left in $work/answerN, the next page in $work/pN.html.
post() {
  { context "$work/p$(($1 - 1)).html"; printf '%s' "$3"; } >"$work/c$1"
  "$qxgf" html "$work/page.gfs" --db "$work/page.db" --out "$work/p$1.html" --action "$2" --context "$work/c$1" \
    >"$work/answer$1" 2>"$work/err$1"
}
initial="1 one 1.5|2 two 3.0|3 three 4.5|4 four 6.0|5 five 7.5"

"$qxgf" html "$work/page.gfs" --db "$work/page.db" --out "$work/p0.html" 2>/dev/null || fail "the first page"
context "$work/p0.html" | grep -qE '^\(htmlgf 0\)\([0-9]+ \)$' || fail "the first page's context: $(context "$work/p0.html")"

# the user edits row 2's name and appends a row
post 1 AppendRow "((ModifyRow 1 ((1 0 '2')) ((2 0 'two ~'edited~''))))" || fail "AppendRow: $(cat "$work/err1")"
[ "$(cat "$work/answer1")" = 6 ] || fail "AppendRow answered $(cat "$work/answer1")"
context "$work/p1.html" | grep -q "(ModifyRow 1 ((1 0 '2')) ((2 0 'two ~'edited~'')))(InsertRow 5 ((1 1 )(2 1 )(3 1 )))" ||
  fail "the second page does not carry the changes: $(context "$work/p1.html")"
[ "$(rows)" = "$initial" ] || fail "written before Update: $(rows)"

# fills the new row in and deletes the first one
post 2 DeleteRow "((ModifyRow 5 ((1 1 )) ((1 0 '10')(2 0 'ten')(3 0 '0.25')))(row 0))" || fail "DeleteRow: $(cat "$work/err2")"
[ "$(cat "$work/answer2")" = 1 ] || fail "DeleteRow answered $(cat "$work/answer2")"
context "$work/p2.html" | grep -q "^(htmlgf 4)([0-9]* (DeleteRow ((1 0 '1')))" || fail "no DeleteRow carried: $(context "$work/p2.html")"

# changes an amount by key and goes a page on (the last page stays)
post 3 PageNext "((ModifyRow 0 ((1 0 '5')) ((3 0 '-1'))))" || fail "PageNext: $(cat "$work/err3")"
[ "$(cat "$work/answer3")" = 0 ] || fail "PageNext answered $(cat "$work/answer3")"

# hostile posts: nothing is written, the host says why and exits 1
for bad in "((DeleteRow ((1 0 '1 or 1=1'))))" "((DeleteRow ((2 0 'x~' or ~'1~'=~'1'))))" "((ModifyRow 0 ((1 0 '2')) ((3 0 '1e999'))))"; do
  { context "$work/p3.html"; printf '%s' "$bad"; } >"$work/bad"
  "$qxgf" html "$work/page.gfs" --db "$work/page.db" --out "$work/bad.html" --action Update --context "$work/bad" \
    >"$work/bad.out" 2>"$work/bad.err"
  [ $? -eq 1 ] || fail "a hostile post did not exit 1: $bad"
  [ "$(cat "$work/bad.out")" = -5 ] || fail "a hostile post answered $(cat "$work/bad.out")"
  grep -q "the action failed (-5)" "$work/bad.err" || fail "no reason for the hostile post: $(cat "$work/bad.err")"
  [ "$(rows)" = "$initial" ] || fail "a hostile post wrote: $(rows)"
done
printf '(htmlgf 0)(1 (ModifyRow' >"$work/broken"
"$qxgf" html "$work/page.gfs" --db "$work/page.db" --out "$work/bad.html" --action Update --context "$work/broken" \
  >/dev/null 2>&1 && fail "a context that does not read was taken"
"$qxgf" html "$work/page.gfs" --db "$work/page.db" --out "$work/bad.html" --action Launch --context "$work/c3" \
  >/dev/null 2>&1 && fail "an unknown action was taken"
[ "$(rows)" = "$initial" ] || fail "a refused post wrote: $(rows)"

# Update writes what the pages carried
post 4 Update "()" || fail "Update: $(cat "$work/err4")"
[ "$(cat "$work/answer4")" = 1 ] || fail "Update answered $(cat "$work/answer4")"
[ "$(rows)" = "2 two 'edited' 3.0|3 three 4.5|4 four 6.0|5 five -1.0|10 ten 0.25" ] || fail "after Update: $(rows)"
context "$work/p4.html" | grep -qE '^\(htmlgf 4\)\([0-9]+ \)$' || fail "changes left after Update: $(context "$work/p4.html")"

"$qxgf" html "$work/page.gfs" --db "$work/page.db" --out "$work/x.html" --action Update --form /post 2>/dev/null
[ $? -eq 2 ] || fail "--action with --form did not give the usage"
echo "passed"
