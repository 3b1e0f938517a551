#!/usr/bin/env bash
# check_exports.sh HEADER LIBRARY [ENGINE_DIR] - holds the engine's public header to the
# library's exports: every export of the library is declared in the header, and the header
# declares nothing the library does not export.
#
# Without ENGINE_DIR the library is a release build (hidden visibility), and its exports
# are its defined dynamic symbols with C linkage (nm -D); a mangled C++ name other than the
# standard library's template copies (and their local statics) is an export with C++
# linkage and fails. A test build exports every function, so with ENGINE_DIR the
# exports are what a release build would export: the header's declarations (QX_EXPORT) that
# the library defines, and the names marked QX_EXPORT in the engine's sources, each of which
# must be a defined C-linkage symbol of the library. Prints one line per difference and
# exits 1 when there is one; 0 when they agree.
set -euo pipefail
export LC_ALL=C   # one order for sort and comm

header=$1 library=$2 engine=${3:-}
[ -f "$header" ] || { echo "check_exports: no header at $header" >&2; exit 2; }
[ -f "$library" ] || { echo "check_exports: no library at $library" >&2; exit 2; }

# The names of the declarations marked QX_EXPORT in the files given, one a line, as
# "name file". Comments are dropped and the text is cut into declarations at ";" and "{";
# a function's name stands before its first "(", a variable's before "[", "=" or the end.
# A mark inside a macro cannot be read this way and is reported as "!macro file".
marked_names() {
  awk '
    FNR == 1 && NR > 1 { scan(text, previous) ; text = "" }
    { previous = FILENAME }
    directive || /^[ \t]*#/ {                       # a preprocessor line and its continuations
      if ($0 ~ /QX_EXPORT/ && $0 !~ /^[ \t]*#[ \t]*(if|ifdef|ifndef|elif|endif)/) print "!macro " FILENAME
      directive = /\\$/
      next
    }
    { text = text $0 "\n" }
    END { if (previous != "") scan(text, previous) }
    function scan(t, file,    n, parts, i, d, name) {
      gsub(/\/\*([^*]|\*+[^*\/])*\*+\//, " ", t)   # block comments
      gsub(/\/\/[^\n]*/, " ", t)                      # line comments
      gsub(/"[^"\n]*"/, "\"\"", t)                    # string contents (extern "C")
      n = split(t, parts, /[;{}]/)
      for (i = 1; i <= n; i++) {
        d = parts[i]
        if (d !~ /(^|[^A-Za-z0-9_])QX_EXPORT([^A-Za-z0-9_]|$)/) continue
        gsub(/[ \t\n]+/, " ", d)
        if (index(d, "(")) sub(/[ ]*\(.*/, "", d)
        else sub(/[ ]*[\[=].*/, "", d)
        sub(/[ ]+$/, "", d)
        name = d
        sub(/.*[^A-Za-z0-9_]/, "", name)
        if (name != "") print name " " file
      }
    }
  ' "$@"
}

declared=$(marked_names "$header" | awk '{print $1}' | sort -u)
defined=$(nm -D --defined-only "$library" | awk 'NF >= 3 && $3 !~ /^_Z/ {print $3}' | sort -u)
status=0

if [ -z "$engine" ]; then
  exported=$defined
  for name in $(nm -D --defined-only "$library" |
                awk 'NF >= 3 && $3 ~ /^_Z/ && $3 !~ /^_Z(GV)?Z?(N|NK)?St/ {print $3}'); do
    echo "$name: exported with C++ linkage"
    status=1
  done
else
  [ -d "$engine" ] || { echo "check_exports: no engine folder at $engine" >&2; exit 2; }
  sources=$(find "$engine" -type f \( -name '*.h' -o -name '*.cpp' \) | sort)
  # Exports come only from QX_EXPORT marks: any other visibility route escapes this check.
  # shellcheck disable=SC2086
  if other=$(grep -n -E 'visibility[ ]*\(|pragma[ ]+GCC[ ]+visibility' $sources /dev/null |
             grep -v -E ':[0-9]+:[ ]*(/?\*|//)'); then
    echo "$other" | sed 's/$/: exports only through QX_EXPORT/'
    status=1
  fi
  # shellcheck disable=SC2086
  marks=$(marked_names $sources)
  if echo "$marks" | grep -q '^!macro '; then
    echo "$marks" | awk '$1 == "!macro" {print $2 ": QX_EXPORT inside a macro: mark each export where it is declared"}'
    status=1
  fi
  marked=$(echo "$marks" | awk '$1 != "!macro" {print $1}' | sort -u)
  # A mark on a function with C++ linkage exports a mangled name that no C caller finds.
  for name in $(comm -23 <(echo "$marked") <(echo "$defined")); do
    echo "$name: marked QX_EXPORT but the library defines no C-linkage symbol of that name"
    status=1
  done
  # What a release build exports: the header's declarations that the library defines, and
  # every name marked in the engine.
  exported=$( (comm -12 <(echo "$declared") <(echo "$defined"); echo "$marked") | sed '/^$/d' | sort -u)
  # A declaration of another library's export defined in the engine would be exported too.
  others=$(marked_names "$(dirname "$header")"/*.h | awk -v own="$header" '$2 != own && $1 != "!macro" {print $1}' | sort -u)
  for name in $(comm -12 <(echo "$others") <(echo "$defined")); do
    echo "$name: the engine defines an export that another library's header declares"
    status=1
  done
fi

for name in $(comm -23 <(echo "$exported") <(echo "$declared")); do
  echo "$name: exported by $(basename "$library") but not declared in $(basename "$header")"
  status=1
done
for name in $(comm -13 <(echo "$exported") <(echo "$declared")); do
  echo "$name: declared in $(basename "$header") but not exported by $(basename "$library")"
  status=1
done
exit $status
