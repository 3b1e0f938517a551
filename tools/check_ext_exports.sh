#!/usr/bin/env bash
# check_ext_exports.sh LIBDIR INCLUDEDIR - holds the extension libraries in LIBDIR (a release
# build's or an installed tree's: only what is marked for export is exported) to their own
# export tables, as a host reads them. libqxpoom25 and libqxphn25 export every method of the
# table their list function answers (qxext.h) by its name, as the table's function; their
# headers in INCLUDEDIR declare no method the table lacks; and besides their methods they
# export only their entry qx_dll_main and the functions their header declares outside its
# lists of methods (the list function, helpers). The Today item, libqxtdy25, exports its
# table of entries by number (qx_ordinals) and its entry, no function by name, and its table
# holds the entry at ordinal 240. Prints one line per difference and exits 1 when there is
# one; 0 when every library agrees with its table.
set -euo pipefail
libdir=$1 include=$2
[ -d "$libdir" ] || { echo "check_ext_exports: no library folder at $libdir" >&2; exit 2; }
[ -d "$include" ] || { echo "check_ext_exports: no header folder at $include" >&2; exit 2; }
python3 - "$libdir" "$include" <<'PY'
import ctypes, re, subprocess, sys

libdir, include = sys.argv[1], sys.argv[2]
failed = False

def fail(text):
    global failed
    print(text)
    failed = True

class Export(ctypes.Structure):       # QxExtExport
    _fields_ = [("name", ctypes.c_char_p), ("args", ctypes.c_char_p), ("fn", ctypes.c_void_p)]

class Ordinal(ctypes.Structure):      # QxOrdinal
    _fields_ = [("ordinal", ctypes.c_uint16), ("proc", ctypes.c_void_p)]

def exported(path):
    """The names the library exports with C linkage (the linker's own markers left out)."""
    out = subprocess.run(["nm", "-D", "--defined-only", path], check=True, capture_output=True, text=True).stdout
    names = set()
    for line in out.splitlines():
        parts = line.split()
        if len(parts) >= 3 and not parts[2].startswith("_Z") and parts[2] not in ("_init", "_fini", "_edata", "_end", "__bss_start"):
            names.add(parts[2])
    return names

def declared(header):
    """The functions a header marks for export outside its macros (its lists of methods)."""
    text, in_macro = [], False
    for line in open(header):
        if in_macro or line.lstrip().startswith("#"):
            in_macro = line.rstrip().endswith("\\")
            continue
        text.append(line)
    text = re.sub(r"/\*.*?\*/", " ", "".join(text), flags=re.S)
    return set(re.findall(r"QX_EXPORT[^;(]*?\b(\w+)\s*\(", text))

def methods(header):
    """The methods a header's lists declare: the names in X(...) of its macros."""
    return set(re.findall(r"\bX\((fn\w+)\)", open(header).read()))

for library, list_name, header in (("qxpoom25", "qxpoom_exports", "qxpoom25.h"), ("qxphn25", "qxphn_exports", "qxphn25.h")):
    path = "%s/lib%s.so" % (libdir, library)
    so = ctypes.CDLL(path)
    names = exported(path)
    if list_name not in names:
        fail("lib%s: no list function %s" % (library, list_name))
        continue
    listed = getattr(so, list_name)
    listed.restype = ctypes.POINTER(Export)
    listed.argtypes = [ctypes.POINTER(ctypes.c_size_t)]
    count = ctypes.c_size_t()
    table = listed(ctypes.byref(count))
    rows = {}
    for i in range(count.value):
        name = table[i].name.decode()
        if name in rows:
            fail("lib%s: %s is twice in its table" % (library, name))
        rows[name] = table[i].fn
    if not rows:
        fail("lib%s: its table is empty" % library)
    for name, fn in rows.items():
        if name not in names:
            fail("lib%s: %s is in its table but not exported by that name" % (library, name))
        elif ctypes.cast(getattr(so, name), ctypes.c_void_p).value != fn:
            fail("lib%s: %s is exported as another function than its table's" % (library, name))
    for name in sorted(methods("%s/%s" % (include, header)) - set(rows)):
        fail("lib%s: %s declares %s, which is not in the table" % (library, header, name))
    for name in sorted(names - set(rows) - declared("%s/%s" % (include, header)) - {"qx_dll_main"}):
        fail("lib%s: %s is exported but not in its table" % (library, name))

path = "%s/libqxtdy25.so" % libdir
so = ctypes.CDLL(path)
names = exported(path)
for name in sorted(names - {"qx_ordinals", "qx_dll_main"}):
    fail("libqxtdy25: %s is exported by name; its entries are reached by number" % name)
if "qx_ordinals" not in names:
    fail("libqxtdy25: no table qx_ordinals")
else:
    table = ctypes.cast(ctypes.addressof(ctypes.c_char.in_dll(so, "qx_ordinals")), ctypes.POINTER(Ordinal))
    numbers = []
    i = 0
    while table[i].ordinal != 0 and i < 256:
        if not table[i].proc:
            fail("libqxtdy25: ordinal %d has no function" % table[i].ordinal)
        numbers.append(table[i].ordinal)
        i += 1
    if 240 not in numbers:
        fail("libqxtdy25: no entry at ordinal 240 in qx_ordinals")
    if len(set(numbers)) != len(numbers):
        fail("libqxtdy25: an ordinal is twice in qx_ordinals")
sys.exit(1 if failed else 0)
PY
