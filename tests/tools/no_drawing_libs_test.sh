#!/usr/bin/env bash
# no_drawing_libs_test.sh QXGF EXAMPLES - a compile and a SQLite retrieve load none of the
# drawing or image libraries (the dynamic loader lists each library it starts), while a
# command that draws does load them, so the check can see them when they come.
set -u
qxgf=$1 examples=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
drawing='lib(cairo|fontconfig|freetype|png16|turbojpeg|gif)\.so'

# The libraries the loader started while one command ran.
loaded() { LD_DEBUG=libs "$@" 2>&1 >/dev/null | grep 'calling init:' ; }

fail=0
"$qxgf" makedb "$examples/demo.sql" "$work/demo.db" >/dev/null || { echo "makedb failed"; exit 1; }
for cmd in "compile $examples/employees.gfs" \
           "retrieve $examples/employees.gfs --db $work/demo.db --arg 20"; do
  libs=$(loaded "$qxgf" $cmd)
  grep -q 'libsqlite3\.so' <<<"$libs" || { echo "no library list for: qxgf $cmd"; fail=1; }
  if grep -Eq "$drawing" <<<"$libs"; then
    echo "qxgf $cmd loaded:"; grep -E "$drawing" <<<"$libs"; fail=1
  fi
done
: >"$work/script"
libs=$(loaded "$qxgf" window "$examples/tabular.gfs" --script "$work/script" --png "$work/w.png")
grep -q 'libcairo\.so' <<<"$libs" || { echo "qxgf window did not load the drawing library"; fail=1; }
[ -s "$work/w.png" ] || { echo "qxgf window saved no picture"; fail=1; }
[ $fail -eq 0 ] && echo "compile and retrieve load no drawing library"
exit $fail
