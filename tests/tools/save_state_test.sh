#!/usr/bin/env bash
# qxgf save with a connection keeps the whole state: the employees of department 10 with a
# salary changed, a row deleted and one inserted are saved; the container prints its rows
# without a database, renders as the live rows do, and its update sends exactly the
# statements an update with the same edits sends on a copy of the database, leaving both
# databases equal. No filtered streams are written for an empty filter buffer. Nested
# reports' rows travel in the container.
. "$(dirname "$0")/host_test_support.sh"
qxgf=$1 examples=$2
make_db "$examples/demo.sql" "$work/a.db"
cp "$work/a.db" "$work/b.db"
edits=(--set 2:salary=50000 --delete 3 --insert --set 3:emp_id=9 --set 3:emp_name=Newcomer)

"$qxgf" save "$examples/employees.gfs" --db "$work/a.db" --arg 10 "${edits[@]}" \
  --storage "$work/s.qrp" 2>"$work/err" || fail "save: $(cat "$work/err")"
grep -q 'saved 3 rows' "$work/err" || fail "save said: $(cat "$work/err")"
grep -qa 'd.a.t.a._.f.i.l.t.e.r.e.d' "$work/s.qrp" && fail "a filtered stream was written"
grep -qa 'd.a.t.a._.d.e.l.e.t.e.d' "$work/s.qrp" || fail "no delete-buffer stream"

"$qxgf" retrieve "$work/s.qrp" >"$work/rows" || fail "retrieve of the container"
printf 'emp_id\temp_name\tsalary\thired\n1\tAnn Baker\t52000\t2019-03-01\n2\tDan O'"'"'Brien\t50000\t2020-11-15\n9\tNewcomer\t\t\n' >"$work/want"
cmp -s "$work/rows" "$work/want" || fail "rows: $(cat "$work/rows")"

# saved rows render as the rows of the database do, with no database
"$qxgf" save "$examples/employees.gfs" --db "$work/b.db" --arg 10 --storage "$work/r.qrp" 2>/dev/null ||
  fail "save without edits"
"$qxgf" render "$examples/employees.gfs" --db "$work/b.db" --arg 10 --png "$work/live.png" >/dev/null 2>&1 ||
  fail "render with the database"
"$qxgf" render "$work/r.qrp" --png "$work/saved.png" >/dev/null || fail "render of the container"
cmp -s "$work/live.png" "$work/saved.png" || fail "the saved rows render other pixels"
"$qxgf" render "$work/s.qrp" --png "$work/edited.png" >/dev/null || fail "render of the edited rows"
cmp -s "$work/live.png" "$work/edited.png" && fail "the edited rows render as the unedited"

# nested reports are saved with their rows: the container alone in an empty directory, with
# no database and no child definition beside it, renders as the definition does live
"$qxgf" save "$examples/nested.gfs" --db "$work/b.db" --storage "$work/n.qrp" 2>"$work/err" ||
  fail "save of nested: $(cat "$work/err")"
grep -q 'failed' "$work/err" && fail "save of nested said: $(cat "$work/err")"
mkdir "$work/alone" && cp "$work/n.qrp" "$work/alone/"
"$qxgf" render "$examples/nested.gfs" --db "$work/b.db" --png "$work/nested-live.png" >/dev/null 2>&1 ||
  fail "render of nested with the database"
(cd "$work/alone" && "$qxgf" render n.qrp --png "$work/nested-saved.png" 2>"$work/err") ||
  fail "render of the nested container: $(cat "$work/err")"
[ -s "$work/err" ] && fail "render of the nested container said: $(cat "$work/err")"
cmp -s "$work/nested-live.png" "$work/nested-saved.png" || fail "the saved nested rows render other pixels"

"$qxgf" update "$work/s.qrp" --db "$work/a.db" >"$work/u1" || fail "update of the container"
"$qxgf" update "$examples/employees.gfs" --db "$work/b.db" --arg 10 "${edits[@]}" >"$work/u2" ||
  fail "update with the edits"
cmp -s "$work/u1" "$work/u2" || fail "statements differ: $(diff "$work/u1" "$work/u2")"
grep -q '^inserted 1, updated 1, deleted 1$' "$work/u1" || fail "counts: $(cat "$work/u1")"
"$qxgf" retrieve "$examples/employees.gfs" --db "$work/a.db" --arg 10 >"$work/a.rows" 2>/dev/null
"$qxgf" retrieve "$examples/employees.gfs" --db "$work/b.db" --arg 10 >"$work/b.rows" 2>/dev/null
cmp -s "$work/a.rows" "$work/b.rows" || fail "databases differ"

# words that do not fit are usage errors; a container without rows has none to print
"$qxgf" retrieve "$work/s.qrp" --arg 1 >/dev/null 2>&1; [ $? -eq 2 ] || fail "retrieve --arg of a container"
"$qxgf" save "$examples/employees.gfs" --storage "$work/plain.qrp" || fail "plain save"
"$qxgf" retrieve "$work/plain.qrp" >/dev/null 2>&1; [ $? -eq 2 ] || fail "a container without rows"
exit 0
