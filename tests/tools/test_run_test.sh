#!/usr/bin/env bash
# test_run_test.sh ROOT - the test run itself: ./dev test without an installed PostgreSQL
# says why, going on with the database tests skipped, or failing where QX_REQUIRE_PG=1
# demands the server; .ci/run refuses any QX_REGENERATE_* setting before it runs anything.
set -uo pipefail
root=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The cluster start of ./dev, sourced, with no server under QX_PG_ROOT; prints the output
# and then "exit N".
start_without_server() { # QX_REQUIRE_PG value
  (export QX_PG_ROOT="$scratch/no-postgresql" QX_REQUIRE_PG="$1"
   source "$root/dev"
   start_pg_cluster
   echo "went on") 2>&1
  echo "exit $?"
}

out=$(start_without_server 0)
case "$out" in
  *"PostgreSQL is not installed"*"the PostgreSQL tests will be skipped"*"went on"*"exit 0") ;;
  *) fail "a local run without PostgreSQL: $out" ;;
esac
out=$(start_without_server 1)
case "$out" in
  *"error: PostgreSQL is not installed"*"QX_REQUIRE_PG=1 requires it"*"exit 1") ;;
  *) fail "a run requiring PostgreSQL without it: $out" ;;
esac
[[ "$out" == *"went on"* ]] && fail "a run requiring PostgreSQL went on without it: $out"

# .ci/run in a copy of the tree whose dev and layer check only say that they ran.
ci="$scratch/tree"
mkdir -p "$ci/.ci" "$ci/tools"
cp "$root/.ci/run" "$ci/.ci/run"
printf '#!/usr/bin/env bash\necho "checked layers"\n' >"$ci/tools/check_layers.sh"
printf '#!/usr/bin/env bash\necho "dev $*"\nmkdir -p build/test\necho "<testsuites skipped=\\"0\\">" >build/test/junit.xml\n' >"$ci/dev"
chmod +x "$ci/dev"
for setting in QX_REGENERATE_GOLDEN=1 QX_REGENERATE_DOCS=1 QX_REGENERATE_GOLDEN= QX_REGENERATE_ANYTHING=0; do
  out=$(env "$setting" bash "$ci/.ci/run" 2>&1)
  status=$?
  [ $status -eq 1 ] || fail "$setting: .ci/run answered $status"
  [[ "$out" == *"error: CI never rewrites expected texts; unset ${setting%%=*}"* ]] || fail "$setting: $out"
  [[ "$out" == *"checked layers"* || "$out" == *"dev test"* ]] && fail "$setting: .ci/run ran on: $out"
done
out=$(bash "$ci/.ci/run" 2>&1) || fail "a plain .ci/run failed: $out"
[[ "$out" == *"checked layers"*"dev test"* ]] || fail "a plain .ci/run did not run the tests: $out"

[ $failures -eq 0 ] && echo "all passed"
exit $((failures > 0))
