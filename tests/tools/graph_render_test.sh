#!/usr/bin/env bash
# qxgf render of a column chart from a SQLite fixture: each column's height, measured from
# the axis in the PNG, stands to the others as the sums of the rows do.
set -uo pipefail
qxgf=$1 fixtures=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

"$qxgf" makedb "$fixtures/graph_sales.sql" "$work/sales.db" >/dev/null || fail "makedb"
"$qxgf" render "$fixtures/graph_sales.gfs" --db "$work/sales.db" --png "$work/chart.png" \
  --size 320x220 2>"$work/err" || fail "render: $(cat "$work/err")"

python3 - "$work/chart.png" <<'PY' || exit 1
import struct, sys, zlib
# Reads an 8-bit RGB or RGBA PNG into rows of (r, g, b).
data = open(sys.argv[1], 'rb').read()
pos, idat, width, height, kind = 8, b'', 0, 0, 0
while pos < len(data):
    length, tag = struct.unpack('>I4s', data[pos:pos + 8])
    body = data[pos + 8:pos + 8 + length]
    if tag == b'IHDR':
        width, height, depth, kind = struct.unpack('>IIBB', body[:10])
        assert depth == 8 and kind in (2, 6), (depth, kind)
    elif tag == b'IDAT':
        idat += body
    pos += 12 + length
raw, size = zlib.decompress(idat), 3 if kind == 2 else 4
rows, prev, stride = [], bytearray(width * size), width * size
for y in range(height):
    f, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
    for i in range(stride):
        a = line[i - size] if i >= size else 0
        b, c = prev[i], prev[i - size] if i >= size else 0
        if f == 1: line[i] = (line[i] + a) & 255
        elif f == 2: line[i] = (line[i] + b) & 255
        elif f == 3: line[i] = (line[i] + (a + b) // 2) & 255
        elif f == 4:
            p = a + b - c
            pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
    rows.append([tuple(line[x * size:x * size + 3]) for x in range(width)])
    prev = line
east, west = (0x1F, 0x77, 0xB4), (0xFF, 0x7F, 0x0E)   # the first two series colours
def columns(color):
    """(left x, top y, bottom y) of each run of columns of the colour, left to right."""
    found, x = [], 0
    while x < width:
        ys = [y for y in range(height) if rows[y][x] == color]
        if len(ys) > 3:
            # the middle of this column of colour, measured where it is widest
            start = x
            while x < width and sum(rows[y][x] == color for y in range(height)) > 3: x += 1
            mid = (start + x) // 2
            ys = [y for y in range(height) if rows[y][mid] == color]
            found.append((start, min(ys), max(ys)))
        x += 1
    return found
for name, color, sums in (('East', east, [10, 20, 30, 40, 50]), ('West', west, [5, 15, 25, 35, 45])):
    bars = [b for b in columns(color) if b[2] - b[1] > 3 and b[0] < 260]
    if len(bars) != 5: sys.exit('FAIL: %s: %d columns found: %r' % (name, len(bars), bars))
    base = max(b[2] for b in bars)
    per_unit = (base - bars[4][1]) / sums[4] if name == 'East' else per_unit
    for (x, top, bottom), v in zip(bars, sums):
        if abs((base - top) - v * per_unit) > 2:
            sys.exit('FAIL: %s column at x=%d is %d high for %d (%.2f a unit)' % (name, x, base - top, v, per_unit))
PY
