#!/bin/bash
# same_compile.sh OLD_QXGF NEW_QXGF [FILE...]: what two builds of qxgf make of the same
# definitions, compared byte for byte: the syntax written back, the compile's output and
# status, and the storage container (syntax and compiled image) saved from each; a container's
# header carries the time it was written, so bytes may differ there only. Without FILEs, every
# definition in the repository. For a change meant to leave the compiled result alone.
old=$1 new=$2; shift 2
[ $# -gt 0 ] || set -- $(git -C "$(dirname "$0")/.." ls-files --full-name "*.gfs" | sed "s|^|$(cd "$(dirname "$0")/.." && pwd)/|")
d=$(mktemp -d); bad=0; n=0
for f in "$@"; do
  n=$((n+1))
  "$old" syntax "$f" > $d/o.syn 2>$d/o.err; ro=$?
  "$new" syntax "$f" > $d/n.syn 2>$d/n.err; rn=$?
  if [ $ro != $rn ] || ! cmp -s $d/o.syn $d/n.syn || ! cmp -s $d/o.err $d/n.err; then echo "DIFF syntax $f ($ro/$rn)"; bad=$((bad+1)); fi
  "$old" compile "$f" > $d/o.c 2>&1; ro=$?
  "$new" compile "$f" > $d/n.c 2>&1; rn=$?
  if [ $ro != $rn ] || ! cmp -s $d/o.c $d/n.c; then echo "DIFF compile $f"; bad=$((bad+1)); fi
  rm -f $d/o.st $d/n.st
  "$old" save "$f" --storage $d/o.st >/dev/null 2>&1
  "$new" save "$f" --storage $d/n.st >/dev/null 2>&1
  if [ -f $d/o.st ] || [ -f $d/n.st ]; then
    # a container's header carries the time it was written: bytes may differ there only
    far=$(cmp -l $d/o.st $d/n.st 2>&1 | awk '$1 > 128 || /EOF|No such/' | wc -l)
    [ "$far" -gt 0 ] && { echo "DIFF storage $f ($far bytes past the header)"; bad=$((bad+1)); }
  fi
done
echo "$n definitions, $bad differing"
rm -rf $d
[ $bad = 0 ]
