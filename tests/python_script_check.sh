#!/usr/bin/env bash
# scripts/python imports the build's module with the interpreter the build found, also where
# another python3 comes first on PATH (a pyenv or virtualenv shim), as the README's line needs.
# Usage: python_script_check.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source=$1 build=$2
shims=$(mktemp -d)
trap 'rm -rf "$shims"' EXIT
printf '#!/bin/sh\necho "the shim ran" >&2\nexit 1\n' > "$shims/python3"
chmod +x "$shims/python3"
out=$(PATH="$shims:$PATH" TRAINCMP_BUILD=$build "$source/scripts/python" -c \
  'import traincmp; print(len(traincmp.compare([3], ticks=200)))')
[ "$out" = 2 ] || { echo "python_script: printed '$out', expected 2 rows" >&2; exit 1; }
echo "python_script: the build's module imported past a python3 shim on PATH"
