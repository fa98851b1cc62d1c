#!/usr/bin/env bash
# The manual pages: both render without a warning from man, carry the version, and
# traincmp-cli(1) documents every command, every option and every metric that the
# program's --help shows, in the same words.
# Usage: manual_check.sh TRAINCMP_CLI PAGE_DIR VERSION
set -euo pipefail
cli=$1
pages=$2
version=$3
fail() { echo "manual: $*" >&2; exit 1; }
export MANWIDTH=80

for page in traincmp.1 traincmp-cli.1; do
  [ -s "$pages/$page" ] || fail "$page was not written"
  # The same check lintian makes: groff's warnings, for example a line it cannot break.
  warnings=$(LC_ALL=C.UTF-8 man --warnings -E UTF-8 -l -Tutf8 -Z "$pages/$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "$page: $warnings"
  LC_ALL=C man -l "$pages/$page" | tail -n 1 | grep -q "traincmp $version " || fail "$page does not show version $version"
done
LC_ALL=C man -l "$pages/traincmp.1" | grep 'traincmp-cli(1)' >/dev/null || fail "traincmp(1) does not refer to traincmp-cli(1)"

text=$(LC_ALL=C man -l "$pages/traincmp-cli.1")

# The rendered text of one section: from its heading (a line with the name alone at
# `indent` spaces) to the next heading.
section() {
  awk -v head="$1" '$0 == head { on = 1; next } on && (/^[A-Z]/ || /^   [^ ]/) { exit } on' <<<"$text"
}
# Text with every space and line break taken out: the page wraps where --help does not.
flat() { tr -d ' \n'; }

# Option entries of a --help text, one "TAG<tab>DESCRIPTION" line each: rows of the block
# under `heading` that start with a dash, with their continuation lines.
entries() {
  awk -v heading="$1" '
    $0 == heading { on = 1; next }
    on && /^$/ { exit }
    on && /^  [^ ]/ {
      if (tag != "") print tag "\t" text
      line = substr($0, 3); gap = index(line, "  ")
      if (gap) { tag = substr(line, 1, gap - 1); text = substr(line, gap) } else { tag = line; text = "" }
      next
    }
    on { text = text " " $0 }
    END { if (tag != "") print tag "\t" text }'
}

# An entry of the page: its tag starts a line (at the indent of tagged paragraphs) and
# its text follows, word for word.
check_entry() {
  local where=$1 body=$2 tag=$3 description=$4
  awk -v t="       $tag" 'index($0, t) == 1 && (length($0) == length(t) || substr($0, length(t) + 1, 1) == " ") { found = 1 }
    END { exit !found }' <<<"$body" || fail "$where: no entry for '$tag'"
  [[ $(flat <<<"$body") == *"$(flat <<<"$description")"* ]] || fail "$where: '$tag' is not described as --help says: $description"
}

main_help=$("$cli" --help)
commands=$(awk '/^Commands:$/ { on = 1; next } on && /^$/ { exit } on && /^  [^ ]/ { print $1 }' <<<"$main_help")
[ -n "$commands" ] || fail "no commands in traincmp-cli --help"

overview=$(section COMMANDS)
for command in $commands; do
  body=$(section "   traincmp-cli $command")
  [ -n "$body" ] || fail "no section for the command $command"
  grep -q "^       $command" <<<"$overview" || fail "the command $command is not in the overview"
  help=$("$cli" "$command" --help)
  count=0
  while IFS=$'\t' read -r tag description; do
    check_entry "traincmp-cli $command" "$body" "$tag" "$description"
    count=$((count + 1))
  done < <(entries Options: <<<"$help")
  [ "$count" -gt 1 ] || fail "no options found in traincmp-cli $command --help"
  # Every example of the command, as typed.
  while read -r example; do
    grep -qxF "           $example" <<<"$body" || fail "$command: the example '$example' is missing"
  done < <(awk '/^Examples:$/ { on = 1; next } on && /^  traincmp-cli / { sub(/^  /, ""); print }' <<<"$help")
done

# The options of the overview: --help and --version.
while IFS=$'\t' read -r tag description; do
  check_entry OPTIONS "$(section OPTIONS)" "$tag" "$description"
done < <(entries Options: <<<"$main_help")
grep -q -- '--version' <<<"$(section OPTIONS)" || fail "--version is not in OPTIONS"

# Every metric: the CSV columns of compare after length and lane, each defined in the
# section of run as run --help defines it. --help names a detector's columns once, with X
# for the distance (flow_Xm_veh_h), and defines the columns of where and when a smallest
# gap occurred (min_line_gap_tick) with that gap (min_line_gap_m).
metrics=$("$cli" compare --help | awk '/^CSV columns/ { on = 1 } on && /^\(/ { on = 0 } on' | flat |
  sed 's/^CSVcolumns[^:]*://; s/,/ /g')
run_help=$("$cli" run --help)
run_body=$(section "   traincmp-cli run")
[ "$(wc -w <<<"$metrics")" -gt 2 ] || fail "no metrics found in traincmp-cli compare --help"
defined() { grep -qx -- "  $1" <<<"$run_help"; }
for column in $metrics; do
  case $column in length | lane) continue ;; esac
  key=$(sed -E 's/_[0-9]+m(_|$)/_Xm\1/' <<<"$column")
  if ! defined "$key"; then
    for suffix in _tick _vehicle _position_m; do
      base=${key%"$suffix"}
      [ "$base" != "$key" ] || continue
      for unit in _m _s; do defined "$base$unit" && key=$base$unit; done
    done
  fi
  definition=$(awk -v key="  $key" '$0 == key { on = 1; next } on && /^      / { print; next } on { exit }' <<<"$run_help")
  [ -n "$definition" ] || fail "run --help does not define the metric $column"
  check_entry "traincmp-cli run" "$run_body" "$key" "$definition"
done
echo "manual: both pages render cleanly; every command, option, example and metric of --help is in traincmp-cli(1)"
