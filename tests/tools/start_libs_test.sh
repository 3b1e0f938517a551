#!/usr/bin/env bash
# start_libs_test.sh QXGF EXAMPLES - each command starts only the system libraries it uses
# (the dynamic loader lists each library it starts): a compile, of a text or of a saved
# image, starts no drawing, image, ICU, SQLite or extension library; a SQLite retrieve
# starts SQLite and no drawing library; a retrieve that sorts texts starts ICU's collation;
# a window starts the drawing library; qxgf ext starts the extension libraries and the
# device services (libqxdevice), which no other command starts. So the check sees each
# library when it comes.
set -u
qxgf=$1 examples=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The libraries the loader started while one command ran.
loaded() { LD_DEBUG=libs "$@" 2>&1 >/dev/null | grep 'calling init:' ; }

drawing='lib(cairo|fontconfig|freetype|png16|turbojpeg|gif)\.so'
icu='libicu(uc|i18n)\.so'
sqlite='libsqlite3\.so'
extensions='libqx(poom|phn)25\.so|libqxdevice\.so'

fail=0
# check WHAT STARTED MUST MUST_NOT: each pattern of the words MUST is among the libraries
# started, and MUST_NOT is not.
check() {
  local what=$1 libs=$2 must=$3 must_not=$4
  grep -q 'libqxce\.so' <<<"$libs" || { echo "no library list for: qxgf $what"; fail=1; return; }
  local one
  for one in $must; do
    grep -Eq "$one" <<<"$libs" || { echo "qxgf $what did not start $one"; fail=1; }
  done
  if grep -Eq "$must_not" <<<"$libs"; then
    echo "qxgf $what started:"; grep -E "$must_not" <<<"$libs"; fail=1
  fi
}

"$qxgf" makedb "$examples/demo.sql" "$work/demo.db" >/dev/null || { echo "makedb failed"; exit 1; }
check "compile" "$(loaded "$qxgf" compile "$examples/employees.gfs")" "" \
      "$drawing|$icu|$sqlite|$extensions"
"$qxgf" save "$examples/employees.gfs" --storage "$work/employees.stg" >/dev/null ||
  { echo "save failed"; exit 1; }
check "compile of a saved image" "$(loaded "$qxgf" compile "$work/employees.stg")" "" \
      "$drawing|$icu|$sqlite|$extensions"
check "retrieve" "$(loaded "$qxgf" retrieve "$examples/employees.gfs" --db "$work/demo.db" --arg 20)" \
      "$sqlite" "$drawing|$extensions"
check "retrieve sorting texts" "$(loaded "$qxgf" retrieve "$examples/grouped.gfs" --db "$work/demo.db")" \
      'libicui18n\.so' "$drawing|$extensions"
: >"$work/script"
check "window" "$(loaded "$qxgf" window "$examples/tabular.gfs" --script "$work/script" --png "$work/w.png")" \
      'libcairo\.so' "$extensions"
[ -s "$work/w.png" ] || { echo "qxgf window saved no picture"; fail=1; }
printf 'new p POOM\nnew d DeviceInfo\n' >"$work/ext"
check "ext" "$(loaded "$qxgf" ext "$work/ext")" 'libqxpoom25\.so libqxphn25\.so libqxdevice\.so' \
      "$drawing"
[ $fail -eq 0 ] && echo "each command starts only the libraries it uses"
exit $fail
