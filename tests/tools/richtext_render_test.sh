#!/usr/bin/env bash
# qxgf render of a rich-text definition: the rich-text library shows the detail text once per
# row, each field replaced by the value the engine formats for it through its callbacks, so
# the picture holds one block of text for each of the three rows.
. "$(dirname "$0")/host_test_support.sh"
qxgf=$1 fixtures=$2 tools=$(dirname "$0")

cat >"$work/letters.sql" <<'SQL'
create table letters (who varchar(30), amount double precision, days integer);
insert into letters values ('Ann Lee', 100, 30);
insert into letters values ('Bo Diaz', 2500.5, 45);
insert into letters values ('Cy Ito', 12, 7);
SQL
make_db "$work/letters.sql" "$work/letters.db"
"$qxgf" render "$fixtures/richtext_letters.gfs" --db "$work/letters.db" --size 600x200 --png "$work/letters.png" 2>"$work/err" ||
  fail "render exited non-zero: $(cat "$work/err")"
blocks=$(python3 - "$tools" "$work/letters.png" <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
from pngread import read_rows
width, height, rows = read_rows(sys.argv[2])
inked = [any(sum(p) < 300 for p in row) for row in rows]
blocks, previous = 0, False
for line in inked:
    blocks += line and not previous
    previous = line
print(blocks)
PY
)
[ "$blocks" = 3 ] || fail "expected a block of text for each of 3 rows, found $blocks"
exit 0
