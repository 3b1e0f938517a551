#!/usr/bin/env bash
# commands.sh QXGF [RUNS] - whole commands against their references, in one run:
#   qxgf retrieve of 1,000,000 rows x 10 columns to a file, against the sqlite3 shell
#   writing the same rows in tab mode, and (with a server) the same from PostgreSQL against
#   psql -At;
#   qxgf compile of a large definition holding what real definitions hold (make_definition,
#   beside qxgf's build in bench/), against rapidjson (json_parse) and jq parsing a JSON file
#   of the same size;
#   qxgf export of the same rows as CSV, against the sqlite3 shell in csv mode (and the
#   bytes per row at the peak);
#   qxgf html of the same rows shown in a grid, against qxgf export --format text of the
#   same shown values;
#   qxgf blob --full of 100,000 of them, against the sqlite3 shell's .dump of the same table;
#   qxgf import of the 1,000,000 as TAB lines, against the sqlite3 shell's .import (its peak
#   beside the retrieve's);
#   qxgf compile of the large definition saved with its compiled image, against qxgf compile
#   of its text;
#   qxgf compile of a 5 MB definition where a quarter of the objects are group totals, against
#   the plain one of the same size (and the MB/s of each);
#   qxgf compile of a small definition, against sqlite3 :memory: 'select 1' (start-up).
# Each pair runs RUNS times (default 5), alternating; prints the median wall times, their
# ratio and the peak memory (GNU time's maximum resident set).
set -euo pipefail
qxgf=$(realpath "$1")
runs=${2:-5}
here=$(cd "$(dirname "$0")" && pwd)
tools=$(cd "$(dirname "$qxgf")/../../bench" && pwd)   # make_definition, json_parse
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# "seconds kilobytes" of a command line, its output to a file: the wall time of one run
# (the mean of $repeat runs in a row, for commands shorter than the clock's tick), timed in
# microseconds by the shell; the peak memory of one run, from GNU time.
repeat=1
measure() {
  local start=$EPOCHREALTIME
  /usr/bin/time -f '%M' -o "$work/time" bash -c "$1" >"$work/out" 2>/dev/null
  for _ in $(seq 2 "$repeat"); do (eval "$1") >"$work/out" 2>/dev/null; done
  local end=$EPOCHREALTIME
  echo "$(awk -v a="$start" -v b="$end" -v n="$repeat" 'BEGIN { printf "%.4f", (b - a) / n }') $(cat "$work/time")"
}

median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

pair() { # name, command, reference
  local name=$1 cmd=$2 ref=$3 a b
  : >"$work/a"; : >"$work/b"
  for _ in $(seq "$runs"); do
    measure "$cmd" >>"$work/a"
    measure "$ref" >>"$work/b"
  done
  local ta ma tb mb
  ta=$(cut -d' ' -f1 "$work/a" | median); ma=$(cut -d' ' -f2 "$work/a" | median)
  tb=$(cut -d' ' -f1 "$work/b" | median); mb=$(cut -d' ' -f2 "$work/b" | median)
  awk -v n="$name" -v ta="$ta" -v tb="$tb" -v ma="$ma" -v mb="$mb" 'BEGIN {
    printf "%-34s %8.4f s %8.4f s  ratio %6.2f   peak %7d KB vs %7d KB\n", n, ta, tb,
           (tb > 0 ? ta / tb : 0), ma, mb }'
}

echo "building the inputs in $work"
sqlite3 "$work/rows.db" <<'SQL'
create table t (id integer primary key, a integer, b real, c text, d text, e integer,
                f real, g text, h date, i integer);
with recursive n(x) as (select 1 union all select x + 1 from n where x < 1000000)
insert into t select x, x % 1000, x * 0.25, 'name ' || x, printf('%08d', x * 7 % 99991),
                     x % 7, x / 3.0, 'text' || (x % 100), date('2020-01-01', '+' || (x % 3650) || ' days'),
                     x * 3 from n;
SQL
cat >"$work/rows.gfs" <<'GFS'
release 9;
gridform(units=0 processing=0)
detail(height=84)
table(column=(type=long key=yes name=id dbname="t.id")
      column=(type=long name=a dbname="t.a")
      column=(type=number name=b dbname="t.b")
      column=(type=char(20) name=c dbname="t.c")
      column=(type=char(10) name=d dbname="t.d")
      column=(type=long name=e dbname="t.e")
      column=(type=number name=f dbname="t.f")
      column=(type=char(10) name=g dbname="t.g")
      column=(type=date name=h dbname="t.h")
      column=(type=long name=i dbname="t.i")
      retrieve="SELECT id, a, b, c, d, e, f, g, h, i FROM t")
GFS
pair "retrieve 1M x 10 to a file" \
  "'$qxgf' retrieve '$work/rows.gfs' --db '$work/rows.db'" \
  "sqlite3 -tabs -header '$work/rows.db' 'SELECT id, a, b, c, d, e, f, g, h, i FROM t'"

# The same rows from PostgreSQL, against psql -At, when a server is given the way the tests
# find theirs (QX_PG_HOST, QX_PG_PORT, QX_PG_USER, QX_PG_PASSWORD, QX_PG_DATABASE; ./dev test
# makes one): the table is made afresh in a schema of its own and dropped at the end.
if [ -n "${QX_PG_HOST:-}" ]; then
  export PGPASSWORD="$QX_PG_PASSWORD" QXGF_PASSWORD="$QX_PG_PASSWORD"
  pg=(psql -X -q -v ON_ERROR_STOP=1 -h "$QX_PG_HOST" -p "${QX_PG_PORT:-5432}" -U "$QX_PG_USER" -d "$QX_PG_DATABASE")
  "${pg[@]}" <<'SQL'
drop schema if exists qx_bench cascade;
create schema qx_bench;
create table qx_bench.t (id integer primary key, a integer, b double precision, c text, d text, e integer,
                         f double precision, g text, h date, i integer);
insert into qx_bench.t select x, x % 1000, x * 0.25, 'name ' || x, lpad(((x * 7) % 99991)::text, 8, '0'),
                              x % 7, x / 3.0, 'text' || (x % 100), date '2020-01-01' + (x % 3650), x * 3
                       from generate_series(1, 1000000) x;
analyze qx_bench.t;
SQL
  trap '"${pg[@]}" -c "drop schema if exists qx_bench cascade" >/dev/null 2>&1; rm -rf "$work"' EXIT
  pair "retrieve 1M x 10 from PostgreSQL" \
    "'$qxgf' retrieve '$work/rows.gfs' --dbms PostgreSQL --server '$QX_PG_HOST' --database '$QX_PG_DATABASE' --user '$QX_PG_USER' --dbparm 'Port=${QX_PG_PORT:-5432},Schema=qx_bench'" \
    "${pg[*]} -At -c 'SELECT id, a, b, c, d, e, f, g, h, i FROM qx_bench.t'"
fi

# A large definition (the shapes of examples/, in their proportions), and a JSON file of the
# same size in bytes.
"$tools/make_definition" >"$work/big.gfs"
size=$(stat -c %s "$work/big.gfs")
awk -v size="$size" 'BEGIN {
  printf "["; n = 1
  while (n < size - 200) {
    s = sprintf("{\"name\":\"t%d\",\"text\":\"label %d\",\"x\":%d,\"y\":4,\"width\":200,\"font\":{\"face\":\"Tahoma\",\"height\":-8}},", n, n, n)
    printf "%s", s; n += length(s)
  }
  printf "{}]\n"
}' >"$work/big.json"
echo "definition $(stat -c %s "$work/big.gfs") bytes, JSON $(stat -c %s "$work/big.json") bytes"
if [ -x "$tools/json_parse" ]; then
  pair "compile large definition vs rapidjson" "'$qxgf' compile '$work/big.gfs'" "'$tools/json_parse' '$work/big.json'"
fi
pair "compile large definition vs jq" "'$qxgf' compile '$work/big.gfs'" "jq length '$work/big.json'"
# The same definition saved with its compiled image: loading the image against compiling the
# text, both as whole commands.
"$qxgf" save "$work/big.gfs" --storage "$work/big.stg" >/dev/null
pair "compile saved image vs its text" "'$qxgf' compile '$work/big.stg'" "'$qxgf' compile '$work/big.gfs'"
# A 5 MB definition where a quarter of the objects are group totals, against the plain one of
# the same size, and the speed of each from its median.
"$tools/make_definition" --aggregates 5242880 >"$work/agg.gfs"
"$tools/make_definition" 5242880 >"$work/plain.gfs"
pair "compile 5 MB aggregates vs plain" "'$qxgf' compile '$work/agg.gfs'" "'$qxgf' compile '$work/plain.gfs'"
awk -v ta="$(cut -d' ' -f1 "$work/a" | median)" -v tb="$(cut -d' ' -f1 "$work/b" | median)" \
    -v sa="$(stat -c %s "$work/agg.gfs")" -v sb="$(stat -c %s "$work/plain.gfs")" \
    'BEGIN { printf "%-34s %8.1f MB/s vs %8.1f MB/s\n", "compile 5 MB aggregates vs plain", sa / ta / 1e6, sb / tb / 1e6 }'
# Save As CSV of the same 1,000,000 rows (the retrieve included), against the sqlite3 shell
# in csv mode; the peak memory over the rows gives the bytes held per row.
pair "export 1M x 10 as CSV" \
  "'$qxgf' export '$work/rows.gfs' --db '$work/rows.db' --format csv --out '$work/rows.csv'" \
  "sqlite3 -csv '$work/rows.db' 'SELECT id, a, b, c, d, e, f, g, h, i FROM t' >'$work/rows.sqlite.csv'"
awk -v kb="$(cut -d' ' -f2 "$work/a" | median)" 'BEGIN { printf "%-34s %8.1f bytes per row at the peak\n", "export 1M x 10 as CSV", kb * 1024 / 1000000 }'

# The HTML page of the same 1,000,000 rows shown in a grid (qxgf html, written as it is made),
# against the text export of the same shown values (qxgf export --format text); the page's
# peak is to be read beside the retrieve's.
{ sed '$d' "$work/rows.gfs" | sed 's/processing=0/processing=1/'
  echo '      retrieve="SELECT id, a, b, c, d, e, f, g, h, i FROM t")'
  x=1; id=1
  for c in id a b c d e f g h i; do
    echo "column(band=detail id=$id name=$c x=\"$x\" y=\"4\" width=\"300\" height=\"76\")"
    x=$((x + 310)); id=$((id + 1))
  done; } >"$work/grid.gfs"
pair "html 1M x 10 vs text export" \
  "'$qxgf' html '$work/grid.gfs' --db '$work/rows.db' --out '$work/rows.html'" \
  "'$qxgf' export '$work/grid.gfs' --db '$work/rows.db' --format text --out '$work/rows.txt'"
echo "html page $(wc -c <"$work/rows.html") bytes, text export $(wc -c <"$work/rows.txt") bytes"

# The full-state blob text of 100,000 of the rows, against the sqlite3 shell dumping the same
# table as SQL text.
sqlite3 "$work/rows.db" "attach '$work/rows100k.db' as s; create table s.t as select * from t where id <= 100000"
pair "blob --full of 100,000 rows" \
  "'$qxgf' blob '$work/rows.gfs' --db '$work/rows100k.db' --full" \
  "sqlite3 '$work/rows100k.db' .dump"
echo "blob text $("$qxgf" blob "$work/rows.gfs" --db "$work/rows100k.db" --full 2>/dev/null | wc -c) bytes"

# Import of the 1,000,000 rows as TAB-separated lines (UTF-16, as Save As writes them) into
# the same definition, the rows printed, against the sqlite3 shell's .import into an empty
# table and a select printing them; the import's peak is to be read beside the retrieve's.
sqlite3 -tabs "$work/rows.db" 'SELECT id, a, b, c, d, e, f, g, h, i FROM t' >"$work/lines.tsv"
{ printf '\xff\xfe'; iconv -f UTF-8 -t UTF-16LE "$work/lines.tsv"; } >"$work/lines.txt"
sqlite3 "$work/empty.db" 'create table t (id integer primary key, a integer, b real, c text, d text, e integer,
                         f real, g text, h date, i integer)'
pair "import 1M TAB lines" \
  "'$qxgf' import '$work/rows.gfs' --db '$work/empty.db' --file '$work/lines.txt'" \
  "sqlite3 -tabs :memory: 'create table t (id integer primary key, a integer, b real, c text, d text, e integer, f real, g text, h date, i integer)' '.import $work/lines.tsv t' 'select * from t'"

repeat=20
pair "start-up: compile small definition" "'$qxgf' compile '$here/../examples/employees.gfs'" \
  "sqlite3 :memory: 'select 1'"
