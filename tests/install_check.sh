#!/usr/bin/env bash
# Installs the build into a scratch prefix and checks that it lands like Linux software:
# both programs in bin/, the companion's drawing programs in libexec/traincmp, the desktop
# entry, the icon in the hicolor theme, the AppStream metadata, each valid where the
# validator is at hand, the manual pages, the bash completion, and the copyright and
# changelog; and the Python module, where it is built, which Debian's python3 imports from there.
# Usage: install_check.sh BUILD_DIR [PYTHON_DIR under the prefix]
set -euo pipefail
build=$1
python_dir=${2:-}
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

id=org.traincmp.TrainCmp
for file in bin/traincmp bin/traincmp-cli bin/traincmp-explorer libexec/traincmp/traincmp-cli-draw libexec/traincmp/traincmp-cli-video \
            share/applications/$id.desktop \
            share/icons/hicolor/scalable/apps/$id.svg \
            share/applications/$id.Explorer.desktop share/icons/hicolor/scalable/apps/$id.Explorer.svg \
            share/man/man1/traincmp-explorer.1.gz \
            share/metainfo/$id.metainfo.xml \
            share/man/man1/traincmp.1.gz share/man/man1/traincmp-cli.1.gz \
            share/bash-completion/completions/traincmp-cli \
            share/doc/traincmp/copyright share/doc/traincmp/changelog.gz \
            share/doc/traincmp/traincmp-cli.md.gz share/doc/traincmp/capacity.png share/doc/traincmp/energy.png; do
  [ -e "$prefix/$file" ] || { echo "install: $file is missing" >&2; exit 1; }
done
[ -x "$prefix/bin/traincmp" ] && [ -x "$prefix/bin/traincmp-cli" ] && [ -x "$prefix/bin/traincmp-explorer" ] || { echo "install: programs not executable" >&2; exit 1; }

for entry in $id $id.Explorer; do
  desktop=$prefix/share/applications/$entry.desktop
  for key in Type Name Comment Exec Icon Categories; do
    grep -q "^$key=" "$desktop" || { echo "install: desktop entry $entry lacks $key" >&2; exit 1; }
  done
  grep -qx 'Categories=Education;Science;Simulation;' "$desktop" || { echo "install: wrong categories in $entry" >&2; exit 1; }
  grep -qx "Icon=$entry" "$desktop" || { echo "install: the entry $entry does not name its installed icon" >&2; exit 1; }
  if command -v desktop-file-validate >/dev/null; then desktop-file-validate "$desktop"; fi
done
grep -qx "Exec=traincmp-explorer" "$prefix/share/applications/$id.Explorer.desktop" ||
  { echo "install: the explorer's entry does not start the explorer" >&2; exit 1; }
# The installed explorer reads its command line without a display.
"$prefix/bin/traincmp-explorer" --help | grep '^Usage: traincmp-explorer ' >/dev/null ||
  { echo "install: the installed explorer prints no help" >&2; exit 1; }
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net --explain "$prefix/share/metainfo/$id.metainfo.xml" >/dev/null
fi
# The installed companion runs from its new place, and finds its drawing programs there.
"$prefix/bin/traincmp-cli" --version >/dev/null
"$prefix/bin/traincmp-cli" run --length 2 --ticks 20 --seed 1 --picture "$prefix/p.png" >/dev/null
[ -s "$prefix/p.png" ] || { echo "install: the installed companion drew no picture" >&2; exit 1; }
"$prefix/bin/traincmp-cli" run --length 2 --ticks 20 --seed 1 --video "$prefix/v.mp4" --frame-every 10 >/dev/null
[ -s "$prefix/v.mp4" ] || { echo "install: the installed companion made no video" >&2; exit 1; }
if [ -n "$python_dir" ]; then
  site=$prefix/$python_dir
  ls "$site"/traincmp/_traincmp.cpython-*.so >/dev/null || { echo "install: no compiled traincmp module in $site" >&2; exit 1; }
  summary=$(cd "$prefix" && PYTHONPATH=$site PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3 -c \
    'import json, traincmp; print(json.dumps(traincmp.run(2, ticks=20, seed=1).summary))')
  [ "$summary" = "$(cd "$prefix" && "$prefix/bin/traincmp-cli" run --length 2 --ticks 20 --seed 1 --json |
    /usr/bin/python3 -c 'import json, sys; d = json.load(sys.stdin); d.pop("provenance"); print(json.dumps(d))')" ] ||
    { echo "install: the installed traincmp module's summary differs from the companion's" >&2; exit 1; }
fi
echo "install: all files in place under a scratch prefix"
