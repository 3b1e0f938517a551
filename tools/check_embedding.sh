#!/usr/bin/env bash
# check_embedding.sh [BUILD_DIR] - the engine as a program embedding it meets it: a release
# build installed into a scratch prefix, each library with a versioned SONAME and no run path
# of the build tree, the extension libraries' exports those of their own tables
# (check_ext_exports.sh), the header's version answered by the library, and the program of
# docs/embedding.md built with pkg-config alone, run, its output and files checked (the
# rows it prints, a PDF of one page, a CSV that Python's csv module reads back), and run once
# more under valgrind's memcheck when valgrind is installed.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
source=$(pwd)

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
failed=0
fail() { echo "check_embedding: $*" >&2; failed=1; }

# Versions and run paths.
major=$(sed -n 's/^#define QXGFE25_VERSION_MAJOR \([0-9]*\)$/\1/p' include/qxgfe25.h)
libdir=$(dirname "$(find "$prefix" -name libqxgfe25.so -print -quit)")
for name in qxce qxvm25 qxgfe25 qxbgr25 qxrtc25 qxdevice qxtdy25 qxpoom25 qxphn25; do
  file=$(readlink -f "$libdir/lib$name.so")
  [ -f "$file" ] || { fail "lib$name.so is not installed"; continue; }
  soname=$(objdump -p "$file" | awk '$1 == "SONAME" { print $2 }')
  [ "$soname" = "lib$name.so.$major" ] || fail "lib$name: SONAME '$soname', not lib$name.so.$major"
  [ -e "$libdir/$soname" ] || fail "lib$name: no $soname beside it"
done
# The extension libraries export what their own tables list, as a host reads them.
"$source/tools/check_ext_exports.sh" "$libdir" "$(dirname "$(find "$prefix" -name qxext.h -print -quit)")" ||
  fail "the extension libraries' exports differ from their tables"
for program in qxgf qxlaunch qxpack; do
  [ -x "$prefix/bin/$program" ] || fail "$program is not installed"
done
for file in "$libdir"/libqx*.so.*.*.* "$prefix"/bin/qx*; do
  paths=$(objdump -p "$file" | awk '$1 == "RUNPATH" || $1 == "RPATH" { print $2 }')
  case "$paths" in
    *"$source"*|*"$build"*) fail "$(basename "$file") keeps a build-tree run path: $paths" ;;
  esac
done

# The program of docs/embedding.md, its expected output beside it.
awk '/^```c$/ { on = 1; next } /^```$/ { if (on) exit } on' docs/embedding.md >"$work/embed.c"
awk '/^```text$/ { on = 1; next } /^```$/ { if (on) exit } on' docs/embedding.md >"$work/expected"
[ -s "$work/embed.c" ] && [ -s "$work/expected" ] || fail "docs/embedding.md holds no program or output"
export PKG_CONFIG_PATH=$libdir/pkgconfig
# shellcheck disable=SC2046 # pkg-config's words are the compiler's arguments
cc -std=c11 -Wall -Wextra -Werror "$work/embed.c" $(pkg-config --cflags --libs qxgfe25) \
  -Wl,-rpath,"$(pkg-config --variable=libdir qxgfe25)" -o "$work/embed" ||
  fail "the program does not build with pkg-config's flags"
if [ -x "$work/embed" ]; then
  (cd "$work" && ./embed >output) || fail "the program failed"
  diff -u "$work/expected" "$work/output" || fail "the program's output differs from docs/embedding.md"
  version=$(sed -n 's/^#define QXGFE25_VERSION_[A-Z]* \([0-9]*\)$/\1/p' include/qxgfe25.h | paste -sd.)
  head -n 1 "$work/output" | grep -qx "engine $version ($version)" ||
    fail "the library does not answer the header's version $version"
  pages=$(pdfinfo "$work/embed.pdf" 2>/dev/null | awk '$1 == "Pages:" { print $2 }')
  [ "$pages" = 1 ] || fail "embed.pdf has '${pages:-no}' pages, not 1"
  # what the page says, read by an outside reader, and that it is text on a light page, not
  # text in black bars: dark pixels are few
  text=$(pdftotext "$work/embed.pdf" - 2>/dev/null || true)
  for name in "Ada L." "Bo" "Di"; do
    grep -qF -- "$name" <<<"$text" || fail "embed.pdf does not show $name"
  done
  pdftoppm -r 72 -gray -singlefile "$work/embed.pdf" "$work/page" 2>/dev/null || fail "pdftoppm cannot read embed.pdf"
  python3 - "$work/page.pgm" <<'PY' || fail "embed.pdf is mostly dark: its text is not readable"
import sys
data = open(sys.argv[1], "rb").read()
fields, at = [], 2
while len(fields) < 3:
    while data[at:at + 1].isspace():
        at += 1
    start = at
    while data[at:at + 1].isdigit():
        at += 1
    fields.append(int(data[start:at]))
pixels = data[at + 1:]
dark = sum(1 for b in pixels if b < 64)
sys.exit(0 if pixels and dark < len(pixels) // 50 else 1)
PY
  python3 - "$work/embed.csv" <<'PY' || fail "embed.csv does not read back"
import csv, sys
with open(sys.argv[1], encoding="utf-16", newline="") as f:
    rows = list(csv.reader(f))
assert rows[0] == ["id", "name", "salary"], rows[0]
assert [r[1] for r in rows[1:]] == ["Ada L.", "Bo", "Di"], rows
assert float(rows[2][2]) == 3750, rows[2]
PY
  # The same program under valgrind's memcheck, when it is installed: no read or write
  # outside what the engine allocated, nothing read before it was written.
  if command -v valgrind >/dev/null; then
    mkdir "$work/memcheck"
    (cd "$work/memcheck" && valgrind -q --error-exitcode=9 --suppressions="$source/tools/valgrind.supp" ../embed >output 2>valgrind.txt) ||
      fail "the program is not clean under valgrind: $(head -n 40 "$work/memcheck/valgrind.txt")"
  fi
fi
# The installed host starts from the installed libraries alone, and loads the extension
# libraries of qxgf ext from beside them.
"$prefix/bin/qxgf" compile "$source/examples/employees.gfs" >/dev/null ||
  fail "the installed qxgf does not compile examples/employees.gfs"
printf 'new p POOM\ncall p fnPOOM_Login\nnew d DeviceInfo\n' >"$work/ext.script"
"$prefix/bin/qxgf" ext "$work/ext.script" >"$work/ext.out" 2>&1 ||
  fail "the installed qxgf ext does not run: $(cat "$work/ext.out")"

[ $failed = 0 ] && echo "check_embedding: the installed library builds and runs docs/embedding.md's program"
exit $failed
