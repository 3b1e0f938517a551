#!/usr/bin/env bash
# check_layers.sh [ROOT] - holds the engine's folders to their layer order, the platform below
# the engine and the tools to the engine's public face. ROOT is the repository (default: the
# one this script lives in).
#
# engine/    Each folder is a layer; a file may include headers of its own layer and of the
#            layers below it, never of a layer above. The one exception: the expression layer
#            may read the data layer's records header (data/records.h), since evaluators read
#            rows. Every source file lies in a layer folder.
# platform/  Never includes the engine: no header of an engine folder, nor qxgfe25.h.
# tools/     Includes only the public headers of include/, api/host_support.h, and its own
#            headers beside the including file.
# Everywhere: quoted and angle-bracket includes alike, every source ending (.c .cc .cpp .cxx
# .h .hh .hpp .hxx .inc .ipp .tcc), and no include climbs out of its folder through "..".
# Prints each fault as "file:line: includes "header" (why)" or "file: why" and exits 1 when
# there is one; exits 0 when the order holds.
set -euo pipefail

root=$(cd "${1:-"$(dirname "$0")/.."}" && pwd)
[ -d "$root/engine" ] || { echo "check_layers: no engine folder in $root" >&2; exit 2; }

sources() { # folder, extra find arguments...
  local dir=$1; shift
  [ -d "$dir" ] || return 0
  find "$dir" "$@" -type f \( -name '*.c' -o -name '*.cc' -o -name '*.cpp' -o -name '*.cxx' \
    -o -name '*.h' -o -name '*.hh' -o -name '*.hpp' -o -name '*.hxx' -o -name '*.inc' \
    -o -name '*.ipp' -o -name '*.tcc' \) | sort
}

status=0
loose=$(sources "$root/engine" -mindepth 1 -maxdepth 1)
for f in $loose; do
  echo "$f: lies directly under engine/ (every engine file belongs to a layer folder)"
  status=1
done

check() { # kind, files...
  local kind=$1; shift
  [ $# -gt 0 ] || return 0
  awk -v kind="$kind" -v engine="$root/engine/" -v include="$root/include/" '
    BEGIN {
      # Layer of each engine folder, bottom to top; store, print and html share a layer.
      n = split("model expr data syntax view edit props store print html api", names, " ")
      split("1 2 3 4 5 6 7 8 8 8 9", levels, " ")
      for (i = 1; i <= n; i++) layer[names[i]] = levels[i]
      status = 0
    }
    function fault(why) {
      printf "%s:%d: includes \"%s\" (%s)\n", FILENAME, FNR, header, why
      status = 1
    }
    function exists(path,    line, got) {
      got = (getline line < path)
      if (got >= 0) close(path)
      return got >= 0
    }
    FNR == 1 {
      folder = ""
      if (kind == "engine") {
        folder = substr(FILENAME, length(engine) + 1)
        sub(/\/.*/, "", folder)
        if (!(folder in layer)) {
          print FILENAME ": folder \047" folder "\047 has no layer (add it to tools/check_layers.sh)"
          status = 1
        }
      }
      dir = FILENAME
      sub(/[^\/]*$/, "", dir)
    }
    /^[ \t]*#[ \t]*include[ \t]*["<]/ {
      header = $0
      sub(/^[^"<]*["<]/, "", header)
      sub(/[">].*/, "", header)
      quoted = $0 ~ /^[ \t]*#[ \t]*include[ \t]*"/
      if (header ~ /(^|\/)\.\.(\/|$)/) { fault("climbs out through \"..\"; name the header from its folder"); next }
      target = header
      sub(/^engine\//, "", target)
      top = target
      if (index(top, "/") == 0) top = ""
      else sub(/\/.*/, "", top)
      engine_header = (top in layer)
      if (kind == "engine") {
        if (!engine_header || !(folder in layer)) next
        if (folder == "expr" && target == "data/records.h") next
        if (layer[top] > layer[folder])
          fault(sprintf("%s, layer %d, above %s, layer %d", top, layer[top], folder, layer[folder]))
      } else if (kind == "platform") {
        if (engine_header || header ~ /(^|\/)qxgfe25\.h$/)
          fault("the platform never includes the engine")
      } else if (kind == "tools") {
        if (target == "api/host_support.h") next
        if (engine_header) { fault("tools include only public headers and api/host_support.h"); next }
        if (!quoted) next                           # a system header
        if (exists(dir header) || exists(include header)) next
        fault("tools include only public headers and api/host_support.h")
      }
    }
    END { exit status }
  ' "$@" || status=1
}

# shellcheck disable=SC2046
check engine $(sources "$root/engine" -mindepth 2)
# shellcheck disable=SC2046
check platform $(sources "$root/platform")
# shellcheck disable=SC2046
check tools $(sources "$root/tools")
exit $status
