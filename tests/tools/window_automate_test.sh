#!/usr/bin/env bash
# qxgf window --profile DIR: automate steps run the commands of DIR/tvqagfi.ini as an outside
# tool does (the output file FF FE and UTF-16); a refused command leaves the output alone; a
# file name out of DIR writes nothing; a missing DIR is refused.
. "$(dirname "$0")/host_test_support.sh"
qxgf=$1

cat >"$work/d.gfs" <<'GFS'
release 9;
detail(height=20)
table(column=(type=char(20) name=nm dbname="nm") retrieve="select nm from t order by nm")
column(band=detail id=1 name=nm x="1" y="1" width="90" height="16" tabsequence=10)
GFS
printf "create table t (nm varchar(20));\ninsert into t values ('alpha');\ninsert into t values ('beta');\n" >"$work/t.sql"
make_db "$work/t.sql" "$work/t.db"
mkdir "$work/profile" "$work/outside"
printf '[Item]\nRow=2\nColumn=1\n[Output]\nFilename=out.txt\n' >"$work/profile/tvqagfi.ini"
cat >"$work/steps" <<SCRIPT
automate 2
automate 7
SCRIPT
"$qxgf" window "$work/d.gfs" --db "$work/t.db" --profile "$work/profile" --script "$work/steps" --png "$work/out.png" \
  >"$work/out" 2>"$work/err" || fail "window exited non-zero: $(cat "$work/err")"
expect_lines '^automate' "$work/out" $'automate 2: 0\nautomate 7: 0' "the answers"
[ "$(od -An -tx1 "$work/profile/out.txt" | tr -d ' \n')" = "fffe" ] ||
  fail "command 7 writes only FF FE: $(od -An -tx1 "$work/profile/out.txt")"

printf '[Item]\nRow=0\nColumn=1\n[Output]\nFilename=out.txt\n' >"$work/profile/tvqagfi.ini"
printf 'automate 2\n' >"$work/steps"
printf 'kept' >"$work/profile/out.txt"
"$qxgf" window "$work/d.gfs" --db "$work/t.db" --profile "$work/profile" --script "$work/steps" --png "$work/out.png" \
  >"$work/out" 2>"$work/err" || fail "window exited non-zero: $(cat "$work/err")"
expect_lines '^automate' "$work/out" 'automate 2: -5' "Row 0"
[ "$(cat "$work/profile/out.txt")" = "kept" ] || fail "Row 0 touched the output"

printf '[Describe]\nCommand=nm.tabsequence\n[Output]\nFilename=../outside/x.txt\n' >"$work/profile/tvqagfi.ini"
printf 'automate 1\n' >"$work/steps"
"$qxgf" window "$work/d.gfs" --db "$work/t.db" --profile "$work/profile" --script "$work/steps" --png "$work/out.png" \
  >"$work/out" 2>"$work/err" || fail "window exited non-zero: $(cat "$work/err")"
expect_lines '^automate' "$work/out" 'automate 1: -1' "an outside path"
[ ! -e "$work/outside/x.txt" ] || fail "a file was written outside the profile directory"

printf '[Item]\nRow=2\nColumn=1\n[Output]\nFilename=out.txt\n' >"$work/profile/tvqagfi.ini"
printf 'automate 2\n' >"$work/steps"
"$qxgf" window "$work/d.gfs" --db "$work/t.db" --profile "$work/profile" --script "$work/steps" --png "$work/out.png" \
  >"$work/out" 2>"$work/err" || fail "window exited non-zero: $(cat "$work/err")"
[ "$(tail -c +3 "$work/profile/out.txt" | iconv -f UTF-16LE -t UTF-8)" = "beta" ] ||
  fail "the item: $(od -An -c "$work/profile/out.txt")"

"$qxgf" window "$work/d.gfs" --db "$work/t.db" --profile "$work/none" --script "$work/steps" --png "$work/out.png" \
  >/dev/null 2>"$work/err" && fail "a missing profile directory was taken"
exit 0
