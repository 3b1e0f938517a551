# today_item_test.sh QXGF CHILD - qxgf today end to end: a registry file holding an item
# whose running application is a copy of CHILD (a program that writes its arguments) with a
# red picture beside it. The item is built and painted (fill, text at left + 30, icon at
# (2, 0)); a tap starts the application once with the window's marker as its command line,
# a second tap while it runs does not; WM_COPYDATA changes the text and 0x437 writes the
# settings back into the file; the PNG shows the colours. Then the host's refusals.
source "$(dirname "$0")/host_test_support.sh"
qxgf=$1 child=$2
# pixels PNG X,Y ...: the pixels' colours as rrggbb, separated by blanks.
pixels() {
  python3 -c 'import sys; sys.path.insert(0, sys.argv[1]); from pngread import read_rows
w, h, rows = read_rows(sys.argv[2])
print(" ".join("%02x%02x%02x" % rows[int(p.split(",")[1])][int(p.split(",")[0])] for p in sys.argv[3:]))' \
    "$(dirname "$0")" "$@"
}
cp "$child" "$work/app"
chmod 755 "$work/app"
python3 - "$work" <<'PY' || fail "cannot write the fixtures"
import struct, sys, zlib
work = sys.argv[1]
def name(s): return struct.pack('<I', len(s)) + s.encode('utf-16-le')
def key(values, keys):
    b = struct.pack('<I', len(values))
    for n, t, d in values: b += name(n) + struct.pack('<II', t, len(d)) + d
    b += struct.pack('<I', len(keys))
    for n, k in keys: b += name(n) + k
    return b
sz = lambda s: (1, (s + '\0').encode('utf-16-le'))
dw = lambda v: (4, struct.pack('<I', v))
def item(values): return key([(n, t, d) for n, (t, d) in values], [])
demo = item([("DisplayText", sz("Hello Today")), ("RunningApp", sz(work + "/app")), ("Name", sz("Demo")),
             ("TextColor", dw(0xFF0000)), ("BackColor", dw(0x00FFFF)), ("Order", dw(3))])
mark = item([("DisplayText", sz("On the watermark")), ("TextColor", dw(0x02000000)), ("BackColor", dw(0x40000000))])
off = item([("DisplayText", sz("Off")), ("Enabled", dw(0))])
empty = key([], [])
items = key([], [("Demo", demo), ("Mark", mark), ("Off", off)])
hklm = key([], [("Software", key([], [("Microsoft", key([], [("today", key([], [("items", items)]))]))]))])
open(work + "/today.reg", "wb").write(b"QXREG01\n" + empty + empty + hklm + empty)
open(work + "/bad.reg", "wb").write(b"QXREG01\n" + empty)
# A 16 x 16 red PNG beside the program: its icon.
raw = b"".join(b"\0" + b"\xff\x00\x00" * 16 for _ in range(16))
chunk = lambda t, d: struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d))
png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 16, 16, 8, 2, 0, 0, 0)) + \
      chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")
open(work + "/app.png", "wb").write(png)
PY
cp "$work/today.reg" "$work/before.reg"

cat >"$work/script" <<'S'
tap
tap
refresh
copydata 0 text New text
copydata 3 text ignored
save
S
export QX_CHILD_OUT=$work/args QX_CHILD_HOLD=$work/hold
"$qxgf" today --registry "$work/today.reg" --item Demo --script "$work/script" --png "$work/demo.png" \
  >"$work/out" 2>"$work/err" || fail "today Demo: $(cat "$work/err")"
touch "$work/hold"                         # the held application may end now
K='HKLM\Software\Microsoft\today\items\Demo'
expected="item Demo: window 240x20
paint (text colour asked 0, watermark 0):
  FillRect(0,0,240,20)
  Font(\"Tahoma\",-11,400)
  DrawTextW(\"Hello Today\",30,0,240,20,0x0)
  DrawIconEx(2,0,16,16)
start $work/app \"&&qxtdyhwnd:1:qxtdyhwnd&&\"
refresh: 0, height 20
copydata 0: 0
paint (text colour asked 0, watermark 0):
  FillRect(0,0,240,20)
  Font(\"Tahoma\",-11,400)
  DrawTextW(\"New text\",30,0,240,20,0x0)
  DrawIconEx(2,0,16,16)
copydata 3: 0
paint (text colour asked 0, watermark 0):
  FillRect(0,0,240,20)
  Font(\"Tahoma\",-11,400)
  DrawTextW(\"New text\",30,0,240,20,0x0)
  DrawIconEx(2,0,16,16)
write $K \"RunningApp\" REG_SZ \"$work/app\"
write $K \"DisplayApp\" REG_SZ \"\"
write $K \"DisplayText\" REG_SZ \"New text\"
write $K \"Order\" REG_DWORD 0x00000003
write $K \"BackColor\" REG_DWORD 0x0000ffff
write $K \"TextColor\" REG_DWORD 0x00ff0000
save: 0
paint (text colour asked 0, watermark 0):
  FillRect(0,0,240,20)
  Font(\"Tahoma\",-11,400)
  DrawTextW(\"New text\",30,0,240,20,0x0)
  DrawIconEx(2,0,16,16)"
[ "$(cat "$work/out")" = "$expected" ] || fail "today Demo printed: $(diff <(echo "$expected") "$work/out")"
for i in $(seq 200); do [ -s "$work/args" ] && break; sleep 0.02; done
[ "$(cat "$work/args")" = "&&qxtdyhwnd:1:qxtdyhwnd&&" ] || fail "the application got: $(cat "$work/args")"
# The pixels: icon red at (2, 0), the fill yellow (0x00FFFF) beside it, blue text after x 30.
pixels "$work/demo.png" 2,0 1,0 18,10 >"$work/pixels" || fail "pngread"
[ "$(cat "$work/pixels")" = "ff0000 ffff00 ffff00" ] || fail "demo.png pixels: $(cat "$work/pixels")"

# The watermark item asks the theme's text colour and is drawn on the watermark.
unset QX_CHILD_HOLD
"$qxgf" today --registry "$work/before.reg" --item Mark --png "$work/mark.png" >"$work/out" 2>"$work/err" \
  || fail "today Mark: $(cat "$work/err")"
expected="item Mark: window 240x20
paint (text colour asked 1, watermark 1):
  FillRect(0,0,240,20)
  Font(\"Tahoma\",-11,400)
  DrawTextW(\"On the watermark\",30,0,240,20,0x0)"
[ "$(cat "$work/out")" = "$expected" ] || fail "today Mark printed: $(cat "$work/out")"
pixels "$work/mark.png" 0,0 >"$work/pixels" || fail "pngread"
[ "$(cat "$work/pixels")" = "e0e8f8" ] || fail "mark.png pixel: $(cat "$work/pixels")"

# docs/today.md's program writes the same item from a listing; the host reads it alike.
awk '/^```python$/ { on = 1; next } /^```$/ { if (on) exit } on' "$(dirname "$0")/../../docs/today.md" \
  >"$work/today-registry.py"
python3 "$work/today-registry.py" "$work/listed.reg" <<'L' || fail "docs/today.md's program failed"
# the watermark item
[HKLM\Software\Microsoft\today\items\Mark]
"DisplayText"=sz:On the watermark
"TextColor"=dword:0x02000000
"BackColor"=dword:0x40000000
L
"$qxgf" today --registry "$work/listed.reg" --item Mark --png "$work/listed.png" >"$work/out" 2>"$work/err" \
  || fail "today Mark from the listing: $(cat "$work/err")"
[ "$(cat "$work/out")" = "$expected" ] || fail "today Mark from the listing printed: $(cat "$work/out")"

# Refusals: a disabled item, a missing one, a damaged registry file, a bad step; each exits 1
# with its reason and writes no picture.
check_refused() {  # WHAT EXPECTED-MESSAGE ARGS...
  local what=$1 message=$2
  shift 2
  rm -f "$work/refused.png"
  "$qxgf" today "$@" --png "$work/refused.png" >/dev/null 2>"$work/err"
  [ $? -eq 1 ] || fail "$what: not exit 1"
  grep -qF "$message" "$work/err" || fail "$what: $(cat "$work/err")"
  [ ! -e "$work/refused.png" ] || fail "$what: a picture was written"
}
check_refused "disabled" "the item Off made no window (not enabled)" --registry "$work/before.reg" --item Off
check_refused "missing" "no item Nope under HKLM" --registry "$work/before.reg" --item Nope
check_refused "damaged" "bad.reg: " --registry "$work/bad.reg" --item Demo
echo "wiggle" >"$work/bad-script"
check_refused "bad step" "bad-script:1: unknown step wiggle" --registry "$work/before.reg" --item Mark \
  --script "$work/bad-script"
# Steps whose words do not read: a number without digits or out of range, a missing or
# unknown kind, a word left over.
while IFS='|' read -r step message; do
  echo "$step" >"$work/bad-script"
  check_refused "$step" "bad-script:1: $message" --registry "$work/before.reg" --item Mark \
    --script "$work/bad-script"
done <<'CASES'
copydata|copydata needs an identifier and text or number
copydata -1 text x|copydata needs an identifier and text or number
copydata x1 text|copydata needs an identifier and text or number
copydata 99999999999999999999 text x|copydata needs an identifier and text or number
copydata 4|copydata needs an identifier and text or number
copydata 4 blob|copydata takes text or number, not blob
copydata 4 number|not a 32-bit number: 
copydata 4 number 0x1FFFFFFFF|not a 32-bit number: 0x1FFFFFFFF
save now|unexpected word now
CASES
"$qxgf" today --registry "$work/before.reg" --png x.png >/dev/null 2>&1
[ $? -eq 2 ] || fail "missing --item: not a usage error"
echo PASS
