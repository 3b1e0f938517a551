#!/usr/bin/env bash
# qxgf render finds a bitmap object's picture beside the definition, and refuses a name that
# climbs out of that directory even when the file it names exists, a symbolic link beside it
# that leads out, and a FIFO (which would block the render for ever).
. "$(dirname "$0")/host_test_support.sh"
qxgf=$1
mkdir -p "$work/app" "$work/other"

band() {   # a definition whose header band is filled with colour $1, with objects $2
  printf 'release 9;\ngridform(units=1 processing=0)\nheader(height=120 color="%s")\n' "$1"
  printf 'summary(height=0)\nfooter(height=0)\ndetail(height=10)\n'
  printf 'table(column=(type=long name=k dbname="k"))\n%s\n' "$2"
}
# A red picture to show: the header band of a Gridform, rendered.
band 255 "" > "$work/red.gfs"
"$qxgf" render "$work/red.gfs" --png "$work/app/red.png" 2>/dev/null || fail "render red"
cp "$work/app/red.png" "$work/other/red.png"
bitmap='bitmap(band=header name=b filename="%s" x="0" y="0" width="100" height="100")'
band 16777215 "$(printf "$bitmap" red.png)" > "$work/app/inside.gfs"
band 16777215 "$(printf "$bitmap" ../other/red.png)" > "$work/app/outside.gfs"
band 16777215 "$(printf "$bitmap" "$work/other/red.png")" > "$work/app/absolute.gfs"
ln -s ../other/red.png "$work/app/link.png" && mkfifo "$work/app/pipe.png" || fail "link or FIFO"
band 16777215 "$(printf "$bitmap" link.png)" > "$work/app/link.gfs"
band 16777215 "$(printf "$bitmap" pipe.png)" > "$work/app/pipe.gfs"
for name in inside outside absolute link pipe; do
  timeout 60 "$qxgf" render "$work/app/$name.gfs" --png "$work/$name.png" 2>/dev/null || fail "render $name"
done

PNGREAD_DIR=$(dirname "$0") python3 - "$work" <<'PY' || exit 1
import os, sys
sys.path.insert(0, os.environ['PNGREAD_DIR'])
from pngread import read_rows
red = (255, 0, 0)
for name, shown in (('inside', True), ('outside', False), ('absolute', False), ('link', False),
                    ('pipe', False)):
    _, _, rows = read_rows(os.path.join(sys.argv[1], name + '.png'))
    if (rows[10][10] == red) != shown:
        print('FAIL: the picture of %s is %s' % (name, 'missing' if shown else 'drawn'))
        sys.exit(1)
PY
echo ok
