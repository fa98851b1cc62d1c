#!/usr/bin/env bash
# Runs the test functions of a Qt Test program whose names match a pattern (grep -E), or
# with -v those that do not: one program run as two ctest tests, so that ctest -j2 can run
# its halves side by side. Every function falls in one half or the other.
# Usage: qtest_part.sh PROGRAM [-v] PATTERN
set -euo pipefail
program=$1
shift
functions=$("$program" -functions | sed -n 's/()$//p' | grep -E "$@" || true)
[ -n "$functions" ] || { echo "qtest_part: no test function of $program selected by: $*" >&2; exit 1; }
# shellcheck disable=SC2086
exec "$program" $functions
