#!/usr/bin/env bash
# The layers hold: nothing in the base, the tables or the simulation core includes a Qt
# header or a file of a layer above it; the companion tool and the core test load no Qt
# Widgets, the core test no Qt at all.
set -euo pipefail
src=$1 cli=$2 core=$3
status=0
if grep -rnE '#include[[:space:]]*[<"](Q[A-Za-z]*|Qt[A-Za-z]*/)|#include[[:space:]]*"(platform|display|app|cli)/' \
     "$src/base" "$src/kinematics" "$src/sim"; then
  echo "layering: the lines above reach above the core" >&2
  status=1
fi
if ldd "$cli" | grep -q 'libQt6Widgets'; then
  echo "layering: traincmp-cli loads Qt Widgets" >&2
  status=1
fi
if ldd "$core" | grep -q 'libQt'; then
  echo "layering: test_core loads Qt" >&2
  status=1
fi
exit $status
