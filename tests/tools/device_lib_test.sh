#!/usr/bin/env bash
# device_lib_test.sh QXGF EXAMPLES - the host opens libqxdevice only when a command first
# needs it: with the host and the libraries it starts with copied to a tree of their own
# (bin/qxgf, lib/...), a compile runs without the device library, and qxgf today, whose Today
# screen is the device library's, stops with a message naming it.
set -u
qxgf=$1 examples=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin" "$work/lib"
cp "$qxgf" "$work/bin/qxgf"
# The project's libraries the host names, from where the loader finds them.
for lib in $(ldd "$qxgf" | awk '$1 ~ /^libqx/ { print $3 }'); do cp "$lib" "$work/lib/"; done
[ -e "$work/lib/libqxce.so.1" ] || { echo "no libqxce beside the host: $(ldd "$qxgf")"; exit 1; }
[ ! -e "$work/lib/libqxdevice.so.1" ] || { echo "the host starts with libqxdevice"; exit 1; }

fail=0
"$work/bin/qxgf" compile "$examples/employees.gfs" >/dev/null 2>"$work/err" ||
  { echo "compile without libqxdevice failed: $(cat "$work/err")"; fail=1; }
{ printf 'QXREG01\n'; head -c 32 /dev/zero; } >"$work/today.reg"   # four empty root keys
if "$work/bin/qxgf" today --registry "$work/today.reg" --item Demo --png "$work/t.png" >/dev/null 2>"$work/err"; then
  echo "qxgf today ran without libqxdevice"; fail=1
fi
grep -q 'libqxdevice.*could not be loaded' "$work/err" ||
  { echo "qxgf today did not name the missing library: $(cat "$work/err")"; fail=1; }
[ $fail -eq 0 ] && echo "the device library is opened when first needed, and its absence named"
exit $fail
