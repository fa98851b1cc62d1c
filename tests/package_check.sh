#!/usr/bin/env bash
# Builds the Debian package with CPack, unpacks it into a scratch root and checks it: its
# name and control fields, dependencies that cover every library the programs load, its
# exact file list with owners and modes, one version everywhere, the desktop entry and
# AppStream data, the manual pages, the completion as bash-completion loads it, and
# lintian. The unpacked traincmp-cli must run from there and compute what the build's does.
# Where the Python module is built, the package python3-traincmp beside it is checked the
# same way, and Debian's python3 must import the module from the unpacked package.
# Usage: package_check.sh BUILD_DIR VERSION TRAINCMP_CLI SANITIZED [PYTHON_MODULE_BUILT]
set -euo pipefail
build=$1
version=$2
built_cli=$(realpath "$3")
python_module=${5:-0}
case ${4:-OFF} in
  ON | on | 1 | TRUE | true | YES | yes)
    echo "package: skipped in the sanitized build (a package is made from the normal build)"
    exit 77 ;;
esac
fail() { echo "package: $*" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
arch=$(dpkg --print-architecture)

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; fail "cpack failed"; }
deb=$work/out/traincmp_${version}_$arch.deb
[ -f "$deb" ] || fail "no traincmp_${version}_$arch.deb; cpack made: $(cd "$work/out" && echo *.deb)"

# Control fields of the package $1 in the file $2; `depends` and `depends_names` (the package
# names of Depends, one a line, alternatives and versions taken off) are set from it.
check_control() {
  local name
  field() { dpkg-deb -f "$2" "$1"; }
  [ "$(field Package "$2")" = "$1" ] || fail "Package is '$(field Package "$2")', not $1"
  [ "$(field Version "$2")" = "$version" ] || fail "$1: Version is '$(field Version "$2")', not $version"
  [ "$(field Architecture "$2")" = "$arch" ] || fail "$1: Architecture is '$(field Architecture "$2")'"
  for name in Maintainer Description Section Priority; do
    [ -n "$(field "$name" "$2")" ] || fail "$1: the $name field is empty"
  done
  depends=$(field Depends "$2")
  depends_names=$(tr ',|' '\n\n' <<<"$depends" | sed 's/(.*)//; s/[[:space:]]//g; /^$/d' | sort -u)
}
check_control traincmp "$deb"

# The exact file list: nothing missing, nothing stray (no headers, static libraries, test
# or benchmark programs); everything owned by root, with Debian's modes.
expected="./usr/bin/traincmp
./usr/bin/traincmp-cli
./usr/bin/traincmp-explorer
./usr/libexec/traincmp/traincmp-cli-draw
./usr/libexec/traincmp/traincmp-cli-video
./usr/share/applications/org.traincmp.TrainCmp.Explorer.desktop
./usr/share/applications/org.traincmp.TrainCmp.desktop
./usr/share/bash-completion/completions/traincmp-cli
./usr/share/doc/traincmp/capacity.png
./usr/share/doc/traincmp/changelog.gz
./usr/share/doc/traincmp/copyright
./usr/share/doc/traincmp/energy.png
./usr/share/doc/traincmp/traincmp-cli.md.gz
./usr/share/icons/hicolor/scalable/apps/org.traincmp.TrainCmp.Explorer.svg
./usr/share/icons/hicolor/scalable/apps/org.traincmp.TrainCmp.svg
./usr/share/man/man1/traincmp-cli.1.gz
./usr/share/man/man1/traincmp-explorer.1.gz
./usr/share/man/man1/traincmp.1.gz
./usr/share/metainfo/org.traincmp.TrainCmp.metainfo.xml"
# The exact file list of the package file $1, expected $2, with owners and modes.
check_files() {
  local listing files
  listing=$(dpkg-deb -c "$1")
  files=$(awk '$1 !~ /^d/ { print $6 }' <<<"$listing" | sort)
  [ "$files" = "$2" ] || fail "file list of $(basename "$1") differs:
$(diff <(echo "$2") <(echo "$files") || true)"
  awk '$2 != "root/root" { print "owner " $2 " of " $6; bad = 1 }
    $1 ~ /^d/ && $1 != "drwxr-xr-x" { print "mode " $1 " of " $6; bad = 1 }
    $1 !~ /^d/ && $6 ~ /^\.\/usr\/(bin|libexec)\// && $1 != "-rwxr-xr-x" { print "mode " $1 " of " $6; bad = 1 }
    $1 !~ /^d/ && $6 !~ /^\.\/usr\/(bin|libexec)\// && $1 != "-rw-r--r--" { print "mode " $1 " of " $6; bad = 1 }
    END { exit bad }' <<<"$listing" >&2 || fail "wrong owners or modes in $(basename "$1")"
}
check_files "$deb" "$expected"

root=$work/root
dpkg -x "$deb" "$root"

# Computed dependencies: every library a program (or module) loads belongs to a package in
# Depends (of the package last checked by check_control).
check_depends() {
  local program soname owners found
  local -a needs=() patterns=()
  for program in "$@"; do
    ! ldd "$program" | grep -q 'not found' || fail "$program: $(ldd "$program" | grep 'not found')"
    ! readelf -d "$program" | grep -Eq 'RPATH|RUNPATH' || fail "$program searches a private library path"
    for soname in $(objdump -p "$program" | awk '$1 == "NEEDED" { print $2 }'); do
      needs+=("$program" "$soname")
      patterns+=("*/$soname")
    done
  done
  # One search of dpkg's database for all of them: each search reads the whole database.
  found=$(dpkg -S "${patterns[@]}" 2>/dev/null || true)
  for ((i = 0; i < ${#needs[@]}; i += 2)); do
    program=${needs[i]} soname=${needs[i + 1]}
    owners=$(awk -F ': ' -v so="/$soname" 'substr($2, length($2) - length(so) + 1) == so { print $1 }' <<<"$found" |
      tr ',' '\n' | sed 's/:.*//; s/[[:space:]]//g' | sort -u)
    [ -n "$owners" ] || fail "no installed package holds $soname"
    grep -qxF -f <(echo "$owners") <<<"$depends_names" ||
      fail "$(basename "$program") loads $soname (from $(echo $owners)), which Depends ($depends) does not name"
  done
}
check_depends "$root"/usr/bin/* "$root"/usr/libexec/traincmp/*

# One version: --version, the package, the AppStream release, the changelog, the pages.
[ "$("$root/usr/bin/traincmp-cli" --version)" = "traincmp-cli $version" ] || fail "--version says '$("$root/usr/bin/traincmp-cli" --version)'"
metainfo=$root/usr/share/metainfo/org.traincmp.TrainCmp.metainfo.xml
grep -q "<release version=\"$version\" date=\"[0-9]\{4\}-[0-9][0-9]-[0-9][0-9]\"" "$metainfo" || fail "the metainfo has no release $version with a date"
[ "$(zcat "$root/usr/share/doc/traincmp/changelog.gz" | sed -n 1p | cut -d ' ' -f 1-2)" = "traincmp ($version)" ] ||
  fail "the changelog does not start with version $version"
for page in traincmp traincmp-cli traincmp-explorer; do
  file=$root/usr/share/man/man1/$page.1.gz
  gzip -t "$file" || fail "$page.1.gz is no gzip file"
  zcat "$file" | sed -n 1p | grep -q "^\.TH .*\"traincmp $version\"" || fail "$page(1) does not carry version $version"
done
grep -q 'GPL-3' "$root/usr/share/doc/traincmp/copyright" || fail "the copyright file names no licence"

for entry in org.traincmp.TrainCmp org.traincmp.TrainCmp.Explorer; do
  desktop-file-validate "$root/usr/share/applications/$entry.desktop" >"$work/desktop.log" 2>&1 ||
    { cat "$work/desktop.log" >&2; fail "desktop entry $entry invalid"; }
done
appstreamcli validate --no-net "$metainfo" >"$work/appstream.log" 2>&1 || { cat "$work/appstream.log" >&2; fail "metainfo invalid"; }

# bash-completion finds the completion by the program's name in the unpacked tree.
loaded=$(XDG_DATA_DIRS=$root/usr/share bash -c \
  'source /usr/share/bash-completion/bash_completion && __load_completion traincmp-cli && complete -p traincmp-cli')
[ "$loaded" = "complete -F _traincmp_cli traincmp-cli" ] || fail "bash-completion does not load it: '$loaded'"

# A short run of the unpacked program: same summary and files as the build's program.
mkdir "$work/packaged" "$work/built"
arguments=(run --length 4 --seed 1 --ticks 600 --events events.csv --picture at600.png)
(cd "$work/packaged" && "$root/usr/bin/traincmp-cli" "${arguments[@]}" >summary.txt) || fail "the unpacked traincmp-cli failed"
(cd "$work/built" && "$built_cli" "${arguments[@]}" >summary.txt) || fail "the build's traincmp-cli failed"
grep -q 'trains started' "$work/packaged/summary.txt" || fail "the unpacked traincmp-cli printed no summary"
file "$work/packaged/at600.png" | grep -q 'PNG image data' || fail "the unpacked traincmp-cli drew no PNG"
for output in summary.txt events.csv at600.png; do
  cmp -s "$work/packaged/$output" "$work/built/$output" || fail "$output of the unpacked program differs from the build's"
done

# The unpacked explorer reads its command line by the companion's rules, before any window.
"$root/usr/bin/traincmp-explorer" --help | grep '^Usage: traincmp-explorer ' >/dev/null || fail "the unpacked traincmp-explorer prints no help"
status=0
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$root/usr/bin/traincmp-explorer" --length 11 2>"$work/explorer.err" || status=$?
[ "$status" = 2 ] && [ "$(wc -l <"$work/explorer.err")" = 1 ] || fail "the unpacked traincmp-explorer took --length 11 (status $status)"

# The Python module's package: its files, what it needs, its version, and the same summary as
# the unpacked companion's from Debian's python3, importing from the unpacked package alone.
debs=$deb
if [ "$python_module" = 1 ]; then
  pydeb=$work/out/python3-traincmp_${version}_$arch.deb
  [ -f "$pydeb" ] || fail "no python3-traincmp_${version}_$arch.deb; cpack made: $(cd "$work/out" && echo *.deb)"
  check_control python3-traincmp "$pydeb"
  for needed in python3 python3-numpy python3-pandas; do
    grep -qx "$needed" <<<"$depends_names" || fail "python3-traincmp does not depend on $needed ($depends)"
  done
  site=./usr/lib/python3/dist-packages/traincmp
  module=$(dpkg-deb -c "$pydeb" | awk '{ print $6 }' | grep "^$site/_traincmp\.cpython-.*\.so$" || true)
  [ -n "$module" ] || fail "python3-traincmp holds no compiled module in $site"
  check_files "$pydeb" "$site/__init__.py
$module
./usr/share/doc/python3-traincmp/changelog.gz
./usr/share/doc/python3-traincmp/copyright"
  dpkg -x "$pydeb" "$root"
  check_depends "$root/$module"
  summary=$(cd "$work/packaged" && PYTHONDONTWRITEBYTECODE=1 \
    /usr/bin/python3 -I -c 'import json, sys; sys.path.insert(0, sys.argv[1]); import traincmp
assert traincmp.__file__.startswith(sys.argv[1]), traincmp.__file__
assert traincmp.__version__ == sys.argv[2], traincmp.__version__
print(json.dumps(traincmp.run(4, seed=1, ticks=600).summary, sort_keys=True))' "$root/usr/lib/python3/dist-packages" "$version") ||
    fail "Debian's python3 cannot import traincmp from the unpacked package"
  [ "$summary" = "$("$root/usr/bin/traincmp-cli" run --length 4 --seed 1 --ticks 600 --json |
    /usr/bin/python3 -c 'import json, sys; d = json.load(sys.stdin); d.pop("provenance"); print(json.dumps(d, sort_keys=True))')" ] ||
    fail "the unpacked traincmp module's summary differs from the unpacked companion's"
  debs="$deb $pydeb"
fi

# lintian: no error and no warning.
lintian --fail-on error,warning $debs >"$work/lintian.log" 2>&1 || { cat "$work/lintian.log" >&2; fail "lintian reports problems"; }
echo "package: $(cd "$work/out" && echo *.deb) built, unpacked and checked; lintian clean of errors and warnings"
