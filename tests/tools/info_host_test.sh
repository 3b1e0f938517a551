#!/usr/bin/env bash
# qxgf info as a design tool meets it: every example prints its regions, objects, columns and
# the Gridform and table records; the fixture with one object of each kind prints each field
# with the text its definition wrote; the prototypes come with their range; verification
# answers with the engine's texts and a failing exit status; resources of a library that
# does not open are refused.
. "$(dirname "$0")/host_test_support.sh"
qxgf=$1 examples=$2 fixtures=$3

for f in "$examples"/*.gfs; do
  "$qxgf" info "$f" >"$work/out" 2>"$work/err" || fail "info $f: $(cat "$work/err")"
  grep -q '^gridform$' "$work/out" && grep -q '^table$' "$work/out" && grep -q '^region 1$' "$work/out" ||
    fail "info $f printed no records: $(head -20 "$work/out")"
done

"$qxgf" info "$fixtures/info_objects.gfs" >"$work/out" 2>"$work/err" || fail "fixture: $(cat "$work/err")"
for line in '  timer_interval: 7' '  document_name: Info document name longer than ' \
    '    html.linkArgs: k="id"' '    font.escapement: 13' '    ddgf_name: d_depts' \
    '    display_column: 1~9' '    edit_format: 0000' '    expression: amt * 2' \
    '    filename: logo.bmp	if(amt > 0, "a.bmp", "b.bmp")' '    ellipsewidth: 118' \
    '    nest_argument: nm + "x"' '    dbname: t.doc' '    category.label: CatLabel' \
    '    title.dispattr.font.face: Face6' '  generate_javascript: (none)' \
    '    values: sum(amt for crosstab)' '    flags: 128' \
    '  retrieve: select id, nm, amt from t' '  column_count: 4'; do
  grep -qxF -- "$line" "$work/out" || fail "no line [$line]"
done
# the blob column (3) is not listed
[ "$(grep -E '^column [0-9]+$' "$work/out" | tr '\n' ' ')" = "column 1 column 2 column 4 " ] ||
  fail "columns: $(grep -E '^column' "$work/out")"

"$qxgf" info --functions 2 >"$work/out" || fail "functions"
[ "$(wc -l <"$work/out")" -eq 107 ] || fail "not 107 prototypes"
[ "$(sed -n 6p "$work/out")" = "avg( #x for group 2 )" ] || fail "sixth: $(sed -n 6p "$work/out")"
[ "$("$qxgf" info --functions -1 | sed -n 6p)" = "avg( #x for all )" ] || fail "range -1"

"$qxgf" info --verify filter "amt > 1" "$fixtures/info_objects.gfs" >"$work/out" 2>"$work/err" &&
  [ "$(cat "$work/out")" = valid ] || fail "a valid filter: $(cat "$work/err")"
"$qxgf" info --verify filter "amt * 2" "$fixtures/info_objects.gfs" 2>"$work/err" && fail "number filter valid"
grep -qxF 'qxgf: Expression does not evaluate to true/false.' "$work/err" || fail "14096: $(cat "$work/err")"
"$qxgf" info --verify filter "amt > sum(amt for all)" "$fixtures/info_objects.gfs" 2>"$work/err" && fail "aggregate valid"
grep -qxF 'qxgf: Expression cannot contain an aggregate function.' "$work/err" || fail "14009: $(cat "$work/err")"
"$qxgf" info --verify statement "1, 'two', 3 + 4" >"$work/out" || fail "statement"
[ "$(cat "$work/out")" = "$(printf "1\n'two'\n3 + 4")" ] || fail "parts: $(cat "$work/out")"

"$qxgf" info --resources "$work/none.lib" main 2>"$work/err" && fail "a missing library listed"
grep -q 'cannot open library' "$work/err" || fail "no reason: $(cat "$work/err")"
"$qxgf" info --verify sum "1" 2>/dev/null; [ $? -eq 2 ] || fail "a bad kind is no usage error"
exit 0
