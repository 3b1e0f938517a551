#!/usr/bin/env bash
# qxgf syntax never prints a text cut short: with the n-th heap allocation of the writing
# made to fail (n = 1, 2, ...), each run either prints the out-of-memory message on
# standard error, nothing on standard output and exits 1, or (the failure absorbed, or n
# past the writing's last allocation) prints exactly the text of a clean run and exits 0.
# The walk ends after 5 clean runs in a row.
set -uo pipefail
qxgf=$1
shift
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for definition in "$@"; do
  "$qxgf" syntax "$definition" >"$scratch/clean" || { echo "clean run of $definition failed"; exit 1; }
  failed=0 clean_in_row=0 n=0
  while [ $clean_in_row -lt 5 ]; do
    n=$((n + 1))
    if [ $n -gt 5000 ]; then echo "$definition: no end after 5000 allocations"; exit 1; fi
    QXGF_FAIL_ALLOCATION=$n "$qxgf" syntax "$definition" >"$scratch/out" 2>"$scratch/err"
    status=$?
    if [ $status -eq 0 ]; then
      cmp -s "$scratch/clean" "$scratch/out" || { echo "$definition, n=$n: exit 0 with another text"; exit 1; }
      clean_in_row=$((clean_in_row + 1))
      continue
    fi
    clean_in_row=0
    failed=$((failed + 1))
    if [ $status -ne 1 ] || [ -s "$scratch/out" ] || [ "$(cat "$scratch/err")" != "qxgf: Out of Memory!" ]; then
      echo "$definition, n=$n: exit $status, stdout $(wc -c <"$scratch/out") bytes, stderr: $(cat "$scratch/err")"
      exit 1
    fi
  done
  if [ $failed -eq 0 ]; then echo "$definition: no injected failure reached the writing"; exit 1; fi
  echo "$definition: $failed failing runs, each answered out of memory"
done
