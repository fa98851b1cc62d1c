#!/usr/bin/env bash
# The bash completion of traincmp-cli, driven as bash drives it (COMP_WORDS, COMP_CWORD):
# it offers the commands and the options that --help shows, each option once unless
# repeatable and nothing after --help, and after an option that takes a file the
# directories and the files with that option's extension.
# Usage: completion_check.sh TRAINCMP_CLI COMPLETION_SCRIPT
# (No set -e or -u: completion functions run in interactive shells, which have neither.)
set -o pipefail
cli=$(realpath "$1")
script=$(realpath "$2")
fail() { echo "completion: $*" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# shellcheck source=/dev/null
source "$script" || fail "the script does not load"
[ "$(complete -p traincmp-cli 2>/dev/null)" = "complete -F _traincmp_cli traincmp-cli" ] ||
  fail "the script does not register a completion for traincmp-cli"

# What the completion offers for a command line, one word a line, sorted; the last
# argument is the word under the cursor (bash splits --option=value at the '=').
offered() {
  COMP_WORDS=(traincmp-cli "$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _traincmp_cli
  [ ${#COMPREPLY[@]} -eq 0 ] || printf '%s\n' "${COMPREPLY[@]}" | sort -u
}
expect() {  # WHAT EXPECTED ACTUAL
  [ "$2" = "$3" ] || fail "$1: offered [$(echo $3)], expected [$(echo $2)]"
}
sorted() { tr ' ' '\n' | sed '/^$/d' | sort -u; }

# The long options of a --help text: the dashed names in the rows under "Options:".
options_of() {
  awk '/^Options:$/ { on = 1; next } on && /^$/ { exit } on && /^  -/ { print }' |
    grep -o -- '--[a-z0-9-]*' | sort -u
}
# "--name<tab>PLACEHOLDER<tab>DESCRIPTION" for every option of a command that takes a value.
valued_options_of() {
  awk '/^Options:$/ { on = 1; next } on && /^$/ { exit }
    on && /^  --/ {
      if (name != "") print name "\t" value "\t" text
      line = substr($0, 3); gap = index(line, "  "); tag = gap ? substr(line, 1, gap - 1) : line
      text = gap ? substr(line, gap) : ""
      split(tag, part, " "); name = part[1]; value = part[2]; next
    }
    on && /^  -/ { if (name != "") print name "\t" value "\t" text; name = ""; next }
    on { text = text " " $0 }
    END { if (name != "") print name "\t" value "\t" text }' | awk -F '\t' '$2 != ""'
}

main_help=$("$cli" --help)
commands=$(awk '/^Commands:$/ { on = 1; next } on && /^$/ { exit } on && /^  [^ ]/ { print $1 }' <<<"$main_help")
[ -n "$commands" ] || fail "no commands in traincmp-cli --help"

# The first word: every command, --help and --version.
expect "the first word" "$( (echo "$commands"; options_of <<<"$main_help") | sorted)" "$(offered '')"
expect "a command begun" "$(grep '^c' <<<"$commands" | sorted)" "$(offered c)"
expect "an unknown command" "" "$(offered nosuch '')"

# Fixture: files of several extensions, in both cases, and folders.
mkdir -p "$work/sub" "$work/maps.png.d"
touch "$work"/{a.png,b.csv,c.txt,d.PNG,E.CSV,f.svg,g.pngx,j.mp4,K.WEBM,l.mkv} "$work/sub"/{h.png,i.csv,m.webm}
cd "$work" || fail "no scratch folder"
# The names of the fixture a value of extension EXT may be (folders always, files by
# extension in either case; every file when EXT is empty), under the prefix given.
candidates() {  # "EXT..." PREFIX
  local name ext
  for name in "$2"*; do
    local lower=${name,,}
    if [ -d "$name" ] || [ -z "$1" ]; then echo "$name"; continue; fi
    for ext in $1; do [[ $lower == *."$ext" ]] && echo "$name"; done
  done | sort -u
}

for command in $commands; do
  help=$("$cli" "$command" --help)
  all=$(options_of <<<"$help")
  [ -n "$all" ] || fail "no options in traincmp-cli $command --help"
  expect "$command: the options" "$all" "$(offered "$command" '')"
  expect "$command: the options after --help" "" "$(offered "$command" --help '')"

  valued=$(valued_options_of <<<"$help")
  while IFS=$'\t' read -r name placeholder description; do
    # A value that is a file: its extension is the placeholder's (FILE.png), those its
    # description names (".png, .svg or .pdf", ".mp4 or .webm"), or csv for the options
    # --help describes as writing CSV; any file otherwise. The description's wrapped lines
    # are joined with their indents, so runs of spaces are taken as one.
    description=$(tr -s ' ' <<<"$description")
    if [[ $placeholder == FILE.* ]]; then
      extension=${placeholder#FILE.}
    elif [[ $placeholder == *FILE* && $description == *".png, .svg or .pdf"* ]]; then
      extension="png svg pdf"
    elif [[ $placeholder == *FILE* && $description == *".mp4 or .webm"* ]]; then
      extension="mp4 webm"
    elif [[ $placeholder == *FILE* && $description == *CSV* ]]; then
      extension=csv
    else
      extension=
    fi
    if [[ $placeholder == *FILE* ]]; then
      expected=$(candidates "$extension" "")
      expect "$command $name: the files" "$expected" "$(offered "$command" "$name" '')"
      expect "$command $name=: the files" "$expected" "$(offered "$command" "$name" =)"
      expect "$command $name=sub/: the files in a folder" "$(candidates "$extension" sub/)" \
        "$(offered "$command" "$name" = sub/)"
      value=out
    elif [[ $placeholder == *=* ]]; then
      # NAME=VALUE: the parameters' names, each with its '=', as the help's Scenarios list
      # them (capacity's without the spacing it scans), or the one name of the placeholder.
      if [[ $placeholder == NAME=* ]]; then
        expected=$(awk '/^Scenarios/ { on = 1; next } on && /^  [a-z0-9_]+ \(default/ { print $1 "=" }' <<<"$help")
        [[ $description == *"not spacing_px"* ]] && expected=$(grep -v '^spacing_px=$' <<<"$expected")
      else
        expected=${placeholder%%=*}=
      fi
      [ -n "$expected" ] || fail "$command $name: no parameters in its help"
      expect "$command $name: the parameters' names" "$(sorted <<<"$expected")" "$(offered "$command" "$name" '')"
      value=${placeholder%%=*}=1
    else
      expect "$command $name: a value that is no file" "" "$(offered "$command" "$name" '')"
      case $placeholder in *:*) value=1:1 ;; *) value=1 ;; esac
    fi
    # Once given, it is offered again only when repeatable; the other options stay.
    again=$(offered "$command" "$name" "$value" '')
    if grep -q 'Repeatable\.' <<<"$description"; then
      grep -qx -- "$name" <<<"$again" || fail "$command: the repeatable $name is not offered again"
    else
      ! grep -qx -- "$name" <<<"$again" || fail "$command: $name is offered a second time"
    fi
    expect "$command $name $value: the other options" "$(grep -vx -- "$name" <<<"$all")" \
      "$(grep -vx -- "$name" <<<"$again")"
  done <<<"$valued"

  # A switch is offered once.
  for name in $(comm -23 <(echo "$all") <(cut -f1 <<<"$valued" | sort -u)); do
    [ "$name" = --help ] && continue
    expect "$command $name: the other options" "$(grep -vx -- "$name" <<<"$all")" "$(offered "$command" "$name" '')"
  done
done
echo "completion: commands, the options of every command and files by extension as --help declares them"
