#!/usr/bin/env bash
# The host says what went wrong: engine message boxes reach standard error, list arguments
# read as comma-separated values, words that do not fit are named with their verb's usage, a
# UTF-8 CSV given to --file is told how it reads, values cut to their column's length are
# counted once, a write that fails names its file and reason, and retrieve and update reach a
# PostgreSQL server when one is given (QX_PG_* set by ./dev test). Without one the script ends
# with ctest's skip code 77 once the rest has passed, or fails where the run requires the
# server (QX_REQUIRE_PG=1).
. "$(dirname "$0")/host_test_support.sh"
qxgf=$1 examples=$2

cat >"$work/two.gfs" <<'GFS'
release 9;
gridform(units=0 processing=0)
detail(height=84)
table(column=(type=long key=yes name=emp_id dbname="employee.emp_id")
      column=(type=char(40) name=emp_name dbname="employee.emp_name")
      retrieve="SELECT emp_id, emp_name FROM employee WHERE dept_id = :dept AND emp_id IN (:ids) ORDER BY emp_id"
      arguments=(("dept", number), ("ids", numberlist)))
GFS
make_db "$examples/demo.sql" "$work/demo.db"

# Two arguments declared, one given: the engine's message on stderr, nothing on stdout.
"$qxgf" retrieve "$work/two.gfs" --db "$work/demo.db" --arg 10 >"$work/out" 2>"$work/err"
[ $? -ne 0 ] || fail "a missing argument exited 0"
grep -q 'Expecting 2 retrieval arguments but got 1\.' "$work/err" || fail "no message: $(cat "$work/err")"
[ ! -s "$work/out" ] || fail "rows printed after a failed retrieve"

# A number list, with a backslash-kept comma in a string list elsewhere being a single item.
out=$("$qxgf" retrieve "$work/two.gfs" --db "$work/demo.db" --arg 10 --arg 2,4,7 2>/dev/null) ||
  fail "list retrieve failed"
[ "$out" = "$(printf 'emp_id\temp_name\n2\tDan O'"'"'Brien\n4\tRaj Patel')" ] || fail "list rows: $out"
"$qxgf" retrieve "$work/two.gfs" --db "$work/demo.db" --arg 10 --arg 2,x 2>"$work/err" >/dev/null &&
  fail "a list element that is no number was taken"
grep -q 'does not read as its declared type' "$work/err" || fail "bad list element: $(cat "$work/err")"

# An update of a definition without an update table.
"$qxgf" update "$work/two.gfs" --db "$work/demo.db" --arg 10 --arg 2 --set 1:emp_name=x \
  >/dev/null 2>"$work/err" && fail "update without update table exited 0"
grep -q 'Gridform does not have UPDATE capability\.' "$work/err" || fail "no capability message"

# A text longer than any fixed buffer comes out whole; a failed write is a failure.
long=$(printf 'x%.0s' $(seq 1 300))é
printf 'create table t (id integer primary key, s varchar(400));\ninsert into t values (1, '"'"'%s'"'"');\n' \
  "$long" >"$work/long.sql"
make_db "$work/long.sql" "$work/long.db"
cat >"$work/long.gfs" <<'GFS'
release 9;
gridform(units=0 processing=0)
detail(height=84)
table(column=(type=long key=yes name=id dbname="t.id")
      column=(type=char(400) name=s dbname="t.s")
      retrieve="SELECT id, s FROM t")
GFS
out=$("$qxgf" retrieve "$work/long.gfs" --db "$work/long.db" 2>/dev/null) || fail "long retrieve"
[ "$out" = "$(printf 'id\ts\n1\t%s' "$long")" ] || fail "long text cut: ${#out} bytes"
if [ -w /dev/full ]; then
  "$qxgf" retrieve "$work/long.gfs" --db "$work/long.db" >/dev/full 2>"$work/err" &&
    fail "a failed write exited 0"
  grep -q 'could not be written' "$work/err" || fail "no message for a failed write"
fi

# Standard output and the files the verbs write: a write that fails fails the command and
# names the file (or standard output) and the reason
if [ -w /dev/full ]; then
  "$qxgf" syntax "$work/two.gfs" >/dev/full 2>"$work/err" && fail "syntax to a full disk exited 0"
  grep -q 'cannot write standard output: No space left on device' "$work/err" || fail "syntax: $(cat "$work/err")"
fi
while IFS='|' read -r out reason command; do
  out=${out//WORK/$work}
  eval "set -- $command"
  "$qxgf" "$@" "$out" >/dev/null 2>"$work/err" && fail "$1 to $out exited 0"
  grep -qF "cannot write $out: $reason" "$work/err" || fail "$1 to $out: $(cat "$work/err")"
done <<CASES
/dev/full|No space left on device|render "$work/two.gfs" --png
WORK/nowhere/out.png|No such file or directory|render "$work/two.gfs" --png
/dev/full|No space left on device|generate --db "$work/demo.db" --sql "SELECT emp_id FROM employee" --out
WORK/nowhere/out.gfs|No such file or directory|generate --db "$work/demo.db" --sql "SELECT emp_id FROM employee" --out
CASES

# A label sheet too large to make is refused before anything is allocated, and says why.
sed 's/label\.columns=[0-9]*/label.columns=32767/' "$examples/label.gfs" >"$work/big_label.gfs"
"$qxgf" render "$work/big_label.gfs" --png "$work/big_label.png" >/dev/null 2>"$work/err" &&
  fail "a label sheet of 32767 columns rendered"
grep -q 'Out of Memory!' "$work/err" || fail "no message for a sheet too large: $(cat "$work/err")"

# The compile error goes to stderr.
printf 'release 12;' >"$work/bad.gfs"
"$qxgf" compile "$work/bad.gfs" >"$work/out" 2>"$work/err" && fail "bad release compiled"
grep -q 'incorrect release number' "$work/err" || fail "compile error not on stderr"

# Words that do not fit: the word is named, then the usage of its verb alone (no line of
# another verb), exit 2; an unknown verb is named before every verb's usage.
while IFS='|' read -r words said usage; do
  read -ra command <<<"$words"
  "$qxgf" "${command[@]}" >/dev/null 2>"$work/err"
  [ $? -eq 2 ] || fail "$words: not a usage error"
  [ "$(head -n 1 "$work/err")" = "$said" ] || fail "$words: $(cat "$work/err")"
  [ "$(sed -n 2p "$work/err")" = "usage: qxgf $usage" ] || fail "$words: usage: $(cat "$work/err")"
  [ "${command[0]}" = frobnicate ] || [ "$(grep -c '^ *qxgf ' "$work/err")" = 0 ] ||
    fail "$words: more than the verb's usage: $(cat "$work/err")"
done <<WORDS
retrieve $work/two.gfs --db $work/demo.db --limit 5|qxgf: unknown flag --limit|retrieve FILE CONNECTION [--arg VALUE ...] | STORAGE
update $work/two.gfs --db $work/demo.db --set 1:x=2 --limit|qxgf: unknown flag --limit|update FILE CONNECTION [--arg VALUE ...]
syntax $work/two.gfs extra|qxgf: unexpected word extra|compile|syntax FILE
export $work/two.gfs --db $work/demo.db --format|qxgf: --format needs a value|export FILE CONNECTION [--arg VALUE ...] --format csv|txt|sql|dif|xls|xls5|clipboard|text|html|htmlpage
import $work/two.gfs --db $work/demo.db --fiel x.csv|qxgf: unknown flag --fiel|import FILE CONNECTION [--arg VALUE ...] --file F|--text F|--dbase F [--comma]
print $work/two.gfs --limit 3|qxgf: unknown flag --limit|print FILE [CONNECTION] [--arg VALUE ...] [--modify TEXT ...] --pdf OUT
render $work/two.gfs --png $work/x.png --zoom|qxgf: unknown flag --zoom|render FILE [CONNECTION] [--arg VALUE ...] [--modify TEXT ...] --png OUT [--size WxH]
describe $work/two.gfs --limit gridform.units|qxgf: unknown flag --limit|describe FILE [CONNECTION [--arg VALUE ...]] REQUEST ...
blob $work/two.gfs --db $work/demo.db --limit 2|qxgf: unknown flag --limit|blob FILE|STORAGE [CONNECTION [--arg VALUE ...]] [update's edits]
generate --db $work/demo.db --sql|qxgf: --sql needs a value|generate CONNECTION --sql SELECT [--style STYLE] [--out FILE]
frobnicate|qxgf: unknown verb frobnicate|compile|syntax FILE
WORDS

# A UTF-8 CSV given to --file is told how it reads.
printf 'emp_id,emp_name\n9,Zed\n' >"$work/rows.csv"
"$qxgf" import "$work/two.gfs" --db "$work/demo.db" --arg 10 --arg 2 --file "$work/rows.csv" \
  >/dev/null 2>"$work/err" && fail "a UTF-8 CSV imported as UTF-16"
grep -qF "use --text $work/rows.csv --comma" "$work/err" || fail "no hint for a UTF-8 CSV: $(cat "$work/err")"

# Values longer than their column's declared length: said once, with the count and the
# first column, by every verb that retrieves; values that fit say nothing.
cat >"$work/short.gfs" <<'GFS'
release 9;
gridform(units=0 processing=0)
detail(height=84)
table(column=(type=long key=yes name=emp_id dbname="employee.emp_id")
      column=(type=char(4) update=yes name=emp_name dbname="employee.emp_name")
      retrieve="SELECT emp_id, emp_name FROM employee WHERE emp_id IN (1, 2, 4) ORDER BY emp_id"
      update="employee" updatewhere=1)
GFS
"$qxgf" retrieve "$work/short.gfs" --db "$work/demo.db" >"$work/out" 2>"$work/err" || fail "short retrieve"
expect_lines 'cut' "$work/err" "qxgf: 3 values were longer than their column's declared length and cut (the first \
in column emp_name); an update of such a row fails with \"Row changed between retrieve and update\"" "cut values"
"$qxgf" export "$work/short.gfs" --db "$work/demo.db" --format csv >/dev/null 2>"$work/err" || fail "short export"
[ "$(grep -c 'cut (the first in column emp_name)' "$work/err")" = 1 ] || fail "export: $(cat "$work/err")"
"$qxgf" retrieve "$work/two.gfs" --db "$work/demo.db" --arg 10 --arg 2 >/dev/null 2>"$work/err" || fail "retrieve"
grep -q 'cut' "$work/err" && fail "values that fit were said to be cut: $(cat "$work/err")"

# a definition or a blob text from a stream without end is read up to its bound, then refused
for reader in "compile /dev/zero" "apply $examples/employees.gfs --changes -"; do
  timeout 60 "$qxgf" $reader </dev/zero >/dev/null 2>"$work/err" && fail "$reader: exited 0"
  [ $? != 124 ] || fail "$reader: not refused in time: $(cat "$work/err")"
  grep -q 'longer than 64 MB' "$work/err" || fail "$reader said: $(cat "$work/err")"
done

# A definition of a few megabytes reads as the same definition short: blank lines inside it
# fill it up to sizes around the 2 MB pieces a large read lands in (the last one ends at its
# last byte, without a line break), read from the file, with a byte-order mark, and from a
# pipe; what comes after the blank lines must be read, and nothing after the end.
head_gfs='release 9;
gridform(units=0 processing=0)
detail(height=84)
table(column=(type=long key=yes name=emp_id dbname="employee.emp_id")
      retrieve="SELECT emp_id FROM employee")
text(band=detail text="first" x="1" y="1" height="10" width="50" name=t_first)'
tail_gfs='text(band=detail text="last" x="60" y="1" height="10" width="50" name=t_last)'
printf '%s\n%s' "$head_gfs" "$tail_gfs" >"$work/short.gfs"
"$qxgf" syntax "$work/short.gfs" >"$work/short.syn" 2>"$work/err" || fail "short: $(cat "$work/err")"
grep -q t_last "$work/short.syn" || fail "short: no last object"
for size in 2097150 2097151 2097152 4194303 4194304; do
  fill=$((size - ${#head_gfs} - ${#tail_gfs} - 1))
  { printf '%s' "$head_gfs"; head -c "$fill" /dev/zero | tr '\0' '\n'; printf '\n%s' "$tail_gfs"; } >"$work/big.gfs"
  [ "$(stat -c %s "$work/big.gfs")" = "$size" ] || fail "$size: made $(stat -c %s "$work/big.gfs") bytes"
  { printf '\357\273\277'; cat "$work/big.gfs"; } >"$work/bom.gfs"
  for how in file bom pipe; do
    case $how in
      file) "$qxgf" syntax "$work/big.gfs" ;;
      bom) "$qxgf" syntax "$work/bom.gfs" ;;
      pipe) cat "$work/big.gfs" | "$qxgf" syntax /dev/stdin ;;
    esac >"$work/big.syn" 2>"$work/err" || fail "$size $how: $(cat "$work/err")"
    cmp -s "$work/short.syn" "$work/big.syn" || fail "$size $how: read otherwise than the short definition"
  done
done

# A Gridform showing another's rows (ShareData) refuses a new table and says so; both keep
# the rows as they were, each read by its own columns.
cat >"$work/share.script" <<'STEPS'
gridform g2
call ShareData g2
call g2.Modify "table(column=(type=char(10) name=prod_id dbname=\"product.prod_id\") retrieve=\"SELECT descr FROM product\")"
call RowCount
call g2.GetItemString 1 2
STEPS
"$qxgf" window "$examples/grid.gfs" --db "$work/demo.db" --script "$work/share.script" --png "$work/share.png" \
  >"$work/out" 2>"$work/err" || fail "share: $(cat "$work/err")"
grep -q '^note: table: the Gridform shows the rows of another Gridform (ShareData); end the sharing first; nothing changed$' \
  "$work/err" || fail "a refused table on a sharer: $(cat "$work/err")"
expect_lines '^(g2\.Modify|RowCount|g2\.GetItemString):' "$work/out" \
  "$(printf '%s\n' 'g2.Modify: string "Line 1  Column 6: incorrect syntax."' 'RowCount: long 5' \
    'g2.GetItemString: string "Hex key set"')" "table on a sharer"

if [ -z "${QX_PG_HOST:-}" ]; then
  [ "${QX_REQUIRE_PG:-}" = 1 ] && fail "QX_REQUIRE_PG=1 but no PostgreSQL server is given (QX_PG_HOST)"
  echo "no PostgreSQL server: its part skipped"
  exit 77
fi
export QXGF_PASSWORD=$QX_PG_PASSWORD
pg=(--dbms PostgreSQL --server "$QX_PG_HOST" --database "$QX_PG_DATABASE" --user "$QX_PG_USER")
printf 'drop schema if exists qxgf_host cascade;\ncreate schema qxgf_host;\n' >"$work/schema.sql"
"$qxgf" makedb "$work/schema.sql" "${pg[@]}" --dbparm "Port=$QX_PG_PORT" || fail "pg schema"
pgs=("${pg[@]}" --dbparm "Port=$QX_PG_PORT,Schema=qxgf_host")
"$qxgf" makedb "$examples/demo.sql" "${pgs[@]}" || fail "pg makedb"
"$qxgf" update "$examples/employees.gfs" "${pgs[@]}" --arg 20 --set 1:salary=65000.5 >/dev/null ||
  fail "pg update"
out=$("$qxgf" retrieve "$examples/employees.gfs" "${pgs[@]}" --arg 20 2>/dev/null) || fail "pg retrieve"
echo "$out" | grep -Eq "^3	Eve Chen	65000[.]50?	2018-07-30$" || fail "pg rows: $out"
QXGF_PASSWORD=wrong "$qxgf" retrieve "$examples/employees.gfs" "${pgs[@]}" --arg 20 \
  >/dev/null 2>"$work/err" && fail "a wrong password retrieved"
grep -q . "$work/err" || fail "a failed connection said nothing"
grep -q "$QX_PG_PASSWORD" "$work/err" && fail "the password reached the message"
exit 0
