#!/usr/bin/env bash
# A definition qxgf generate writes updates the rows it retrieves, on SQLite and, when a
# server is given (QX_PG_* set by ./dev test), on PostgreSQL: a column whose type has no
# equality (a blob, bytea, json) is neither written nor compared, retrieve prints a blob as
# its size, and an update of another column of its row goes through and leaves it as it was.
# Without a server the script ends with ctest's skip code 77 once the SQLite part has passed,
# or fails where the run requires the server (QX_REQUIRE_PG=1).
. "$(dirname "$0")/host_test_support.sh"
qxgf=$1

# check_generated NAME CONNECTION...: the definition of doc's rows for the connection keeps
# the columns without equality out of the update, which then changes note in row 1 only.
check_generated() {
  local name=$1
  shift
  "$qxgf" generate "$@" --sql "select id, body, note from doc order by id" --out "$work/$name.gfs" \
    2>"$work/err" || fail "$name: generate: $(cat "$work/err")"
  grep -q 'column=(type=char([0-9]*) updatewhereclause = no name=body ' "$work/$name.gfs" ||
    fail "$name: the blob column is written or compared: $(grep -a 'name=body ' "$work/$name.gfs")"
  out=$("$qxgf" retrieve "$work/$name.gfs" "$@" 2>"$work/err") || fail "$name: retrieve: $(cat "$work/err")"
  [ "$out" = "$(printf 'id\tbody\tnote\n1\t(blob, 4 bytes)\tfirst\n2\t(blob, 0 bytes)\tsecond')" ] ||
    fail "$name: rows: $out"
  "$qxgf" update "$work/$name.gfs" "$@" --set 1:note=changed >"$work/out" 2>"$work/err" ||
    fail "$name: update: $(cat "$work/out" "$work/err")"
  grep -q 'body' "$work/out" && fail "$name: the statement names the blob: $(cat "$work/out")"
  grep -q '^inserted 0, updated 1, deleted 0$' "$work/out" || fail "$name: counts: $(cat "$work/out")"
}

cat >"$work/doc.sql" <<'SQL'
create table doc (id integer primary key, body blob, note varchar(20));
insert into doc values (1, x'00ff8001', 'first');
insert into doc values (2, x'', 'second');
SQL
make_db "$work/doc.sql" "$work/doc.db"
check_generated sqlite --db "$work/doc.db"
"$qxgf" generate --db "$work/doc.db" --sql "select id, hex(body) as h, note from doc order by id" \
  --out "$work/back.gfs" 2>/dev/null || fail "sqlite: read-back definition"
out=$("$qxgf" retrieve "$work/back.gfs" --db "$work/doc.db" 2>/dev/null | tail -n +2) || fail "sqlite: read back"
[ "$out" = "$(printf '1\t00FF8001\tchanged\n2\t\tsecond')" ] || fail "sqlite: read back: $out"

if [ -z "${QX_PG_HOST:-}" ]; then
  [ "${QX_REQUIRE_PG:-}" = 1 ] && fail "QX_REQUIRE_PG=1 but no PostgreSQL server is given (QX_PG_HOST)"
  echo "no PostgreSQL server: its part skipped"
  exit 77
fi
export QXGF_PASSWORD=$QX_PG_PASSWORD
pg=(--dbms PostgreSQL --server "$QX_PG_HOST" --database "$QX_PG_DATABASE" --user "$QX_PG_USER")
printf 'drop schema if exists qxgf_generate cascade;\ncreate schema qxgf_generate;\n' >"$work/schema.sql"
"$qxgf" makedb "$work/schema.sql" "${pg[@]}" --dbparm "Port=$QX_PG_PORT" || fail "pg schema"
pgs=("${pg[@]}" --dbparm "Port=$QX_PG_PORT,Schema=qxgf_generate")
cat >"$work/pgdoc.sql" <<'SQL'
create table doc (id integer primary key, body bytea, note varchar(20), j json, jb jsonb);
insert into doc values (1, '\x00ff8001', 'first', '{"a": [1, 2]}', '{"b": 1}');
insert into doc values (2, '\x', 'second', null, null);
SQL
"$qxgf" makedb "$work/pgdoc.sql" "${pgs[@]}" || fail "pg makedb"
check_generated pg "${pgs[@]}"
# json has no "=": a definition of every column compares and writes none of it
"$qxgf" generate "${pgs[@]}" --sql "select id, note, j, jb from doc order by id" --out "$work/json.gfs" \
  2>/dev/null || fail "pg: json definition"
grep -q 'column=(type=char([0-9]*) updatewhereclause = no name=j ' "$work/json.gfs" ||
  fail "pg: the json column is written or compared: $(grep -a 'name=j ' "$work/json.gfs")"
"$qxgf" update "$work/json.gfs" "${pgs[@]}" --set 2:note=again >"$work/out" 2>"$work/err" ||
  fail "pg: update beside json: $(cat "$work/out" "$work/err")"
"$qxgf" generate "${pgs[@]}" --sql "select id, encode(body, 'hex') as h, note, cast(j as text) as jt from doc order by id" \
  --out "$work/back.gfs" 2>/dev/null || fail "pg: read-back definition"
out=$("$qxgf" retrieve "$work/back.gfs" "${pgs[@]}" 2>/dev/null | tail -n +2) || fail "pg: read back"
[ "$out" = "$(printf '1\t00ff8001\tchanged\t{"a": [1, 2]}\n2\t\tagain\t')" ] ||
  fail "pg: read back: $out"
exit 0
