#!/usr/bin/env bash
# qxgf render shows nested reports: the child definition is read by its bare name from the
# definition's own directory, retrieved through the host's connection, and a name that
# reaches out of that directory loads nothing.
. "$(dirname "$0")/host_test_support.sh"
qxgf=$1 examples=$2
make_db "$examples/demo.sql" "$work/demo.db"

# The example: two departments, each with its employees; nothing goes wrong on the way.
"$qxgf" render "$examples/nested.gfs" --db "$work/demo.db" --png "$work/nested.png" 2>"$work/err" ||
  fail "render failed: $(cat "$work/err")"
[ -s "$work/nested.png" ] || fail "no picture"
[ "$(tr -d '\r' <"$work/err")" = "2 rows" ] || fail "messages: $(cat "$work/err")"

# A child beside the definition loads; one named by a path, "..", or absent does not, though
# a definition of that name lies one directory up; nor does a symbolic link beside it (to
# that definition) or a FIFO, which would block the render for ever.
mkdir "$work/app"
cp "$examples/d_employees.gfs" "$work/app/" && cp "$examples/d_employees.gfs" "$work/outside.gfs"
ln -s ../outside.gfs "$work/app/link.gfs" && mkfifo "$work/app/pipe.gfs" || fail "link or FIFO"
for name in d_employees ../outside "$work/outside" .. missing link pipe; do
  sed "s|dataobject=\"d_employees\"|dataobject=\"$name\"|" "$examples/nested.gfs" >"$work/app/parent.gfs"
  timeout 60 "$qxgf" render "$work/app/parent.gfs" --db "$work/demo.db" --png "$work/p.png" 2>"$work/err" ||
    fail "$name: render failed: $(cat "$work/err")"
  if [ "$name" = d_employees ]; then
    grep -q 'failed' "$work/err" && fail "$name: $(cat "$work/err")"
  else
    grep -qF "Load of the nested report $name failed." "$work/err" || fail "$name loaded: $(cat "$work/err")"
  fi
done
exit 0
