# host_test_support.sh - sourced first by the host test scripts: unset variables and failed
# pipes are errors, $work is a scratch directory removed on exit, fail prints its words and
# ends the script, make_db builds a SQLite database from a SQL script with qxgf makedb
# (which needs $qxgf set before it is called), and expect_lines compares a file's lines.
set -uo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
# make_db SQL DATABASE: runs the script into the database, or fails naming the script.
make_db() { "$qxgf" makedb "$1" "$2" >/dev/null || fail "makedb $1"; }
# expect_lines REGEX FILE EXPECTED WHAT: the lines of FILE that REGEX matches must be
# EXPECTED, or the script fails naming WHAT and showing FILE.
expect_lines() { [ "$(grep -E "$1" "$2")" = "$3" ] || fail "$4: $(cat "$2")"; }
