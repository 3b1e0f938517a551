#!/usr/bin/env bash
# check_layers.sh [ROOT] - holds the engine's folders to their layer order, the platform below
# the engine, the tools to the engine's public face and the libraries built on the engine to
# its public headers. ROOT is the repository (default: the one this script lives in).
#
# engine/    Each folder is a layer; a file may include headers of its own layer and of the
#            layers below it, never of a layer above. Bottom to top: model 1, expr 2, data 3,
#            syntax 4, view 5, edit 6, props 7, store and print 8, html 9, api 10 (the order
#            of the link checks in engine/CMakeLists.txt). The one exception: the expression layer
#            may read the data layer's records header (data/records.h), since evaluators read
#            rows. Every source file lies in a layer folder. Below engine/api the public
#            header qxgfe25.h is included only by model/public.h.
# platform/  Never includes the engine: no header of an engine folder, nor qxgfe25.h.
# tools/     Includes only the public headers of include/, api/host_support.h, and its own
#            headers beside the including file.
# extensions/, launcher/, todayitem/
#            Include only the public headers of include/ and their own headers beside the
#            including file.
# Everywhere: quoted and angle-bracket includes alike (and include_next, import), every
# source ending (.c .cc .cpp .cxx .h .hh .hpp .hxx .inc .ipp .tcc), and no include climbs out
# of its folder through "..". Directives are read as the preprocessor reads them: lines
# joined at a backslash-newline, comments dropped (a directive inside a comment is none),
# "./" steps taken out of the name, "%:" read as "#"; a directive that names its header
# through a macro is refused, since the header it reaches cannot be told from the text.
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
      # Layer of each engine folder, bottom to top; store and print share a layer, html lies
      # above them (it fills a seam of store) and below the C interface.
      n = split("model expr data syntax view edit props store print html api", names, " ")
      split("1 2 3 4 5 6 7 8 8 9 10", levels, " ")
      for (i = 1; i <= n; i++) layer[names[i]] = levels[i]
      status = 0
    }
    function fault_at(line, why) {
      printf "%s:%d: includes \"%s\" (%s)\n", FILENAME, line, header, why
      status = 1
    }
    function exists(path,    line, got) {
      got = (getline line < path)
      if (got >= 0) close(path)
      return got >= 0
    }
    # The text of line outside comments: a block comment may span lines (in_comment), string
    # and character literals are kept whole so that a "/*" inside one opens nothing.
    function code_of(line,    out, i, n, c, d, q) {
      if (in_comment && index(line, "*/") == 0) return ""
      if (!in_comment && line !~ /[\/"\047]/) return line
      out = ""; n = length(line)
      for (i = 1; i <= n; i++) {
        c = substr(line, i, 1); d = substr(line, i, 2)
        if (in_comment) {
          if (d == "*/") { in_comment = 0; i++; out = out " " }
        } else if (d == "/*") {
          in_comment = 1; i++
        } else if (d == "//") {
          break
        } else if (c == "\"" || c == "\047") {
          q = c; out = out c
          for (i++; i <= n; i++) {
            c = substr(line, i, 1); out = out c
            if (c == "\\") { i++; out = out substr(line, i, 1); continue }
            if (c == q) break
          }
        } else {
          out = out c
        }
      }
      return out
    }
    FNR == 1 {
      folder = ""
      in_comment = 0; joined = ""; joining = 0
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
    {
      # A backslash-newline joins lines before anything else is read; the directive keeps
      # the number of its first line.
      if (!joining) first = FNR
      line = joined $0
      if (line ~ /\\$/) { joined = substr(line, 1, length(line) - 1); joining = 1; next }
      joined = ""; joining = 0
      code = code_of(line)
      if (code !~ /^[ \t]*(#|%:)[ \t]*(include|include_next|import)([^A-Za-z0-9_]|$)/) next
      operand = code
      sub(/^[ \t]*(#|%:)[ \t]*(include_next|include|import)[ \t]*/, "", operand)
      quoted = operand ~ /^"/
      if (operand ~ /^"[^"]*"/ || operand ~ /^<[^>]*>/) {
        header = substr(operand, 2)
        sub(/[">].*/, "", header)
      } else {
        header = operand
        sub(/[ \t]+$/, "", header)
        fault_at(first, "names its header through a macro; write the header\047s name in the directive")
        next
      }
      # "./" steps name the same folder: taken out, the name is the one the search finds.
      while (header ~ /^\.\//) header = substr(header, 3)
      while (header ~ /\/\.\//) sub(/\/\.\//, "/", header)
      while (header ~ /\/\.$/) header = substr(header, 1, length(header) - 2)
      if (header ~ /(^|\/)\.\.(\/|$)/) { fault_at(first, "climbs out through \"..\"; name the header from its folder"); next }
      target = header
      sub(/^engine\//, "", target)
      top = target
      if (index(top, "/") == 0) top = ""
      else sub(/\/.*/, "", top)
      engine_header = (top in layer)
      if (kind == "engine") {
        if (header ~ /(^|\/)qxgfe25\.h$/ && folder != "api" &&
            substr(FILENAME, length(engine) + 1) != "model/public.h") {
          fault_at(first, "below engine/api the public header comes through model/public.h")
          next
        }
        if (!engine_header || !(folder in layer)) next
        if (folder == "expr" && target == "data/records.h") next
        if (layer[top] > layer[folder])
          fault_at(first, sprintf("%s, layer %d, above %s, layer %d", top, layer[top], folder, layer[folder]))
      } else if (kind == "platform") {
        if (engine_header || header ~ /(^|\/)qxgfe25\.h$/)
          fault_at(first, "the platform never includes the engine")
      } else if (kind == "tools" || kind == "public") {
        if (kind == "tools" && target == "api/host_support.h") next
        why = kind == "tools" ? "tools include only public headers and api/host_support.h" \
                              : "built on the engine: includes only public headers of include/"
        if (engine_header) { fault_at(first, why); next }
        if (!quoted) next                           # a system header
        if (exists(dir header) || exists(include header)) next
        fault_at(first, why)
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
for folder in extensions launcher todayitem; do
  # shellcheck disable=SC2046
  check public $(sources "$root/$folder")
done
exit $status
