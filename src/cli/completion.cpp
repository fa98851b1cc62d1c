#include "cli/completion.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "analysis/scenario.h"
#include "frontend/command_tables.h"
#include "frontend/options.h"

namespace {

// The words of `text` as single-quoted shell words (names and extensions hold no quotes).
std::string ShellWords(const std::string& text) {
  std::string out;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = std::min(text.find(' ', at), text.size());
    if (end > at) out += (out.empty() ? "'" : " '") + text.substr(at, end - at) + "'";
    at = end + 1;
  }
  return out;
}

// The scenario parameters' names an option of NAME=VALUE takes, each with its '=': all of
// them from their table, but the spacing where the option leaves it out ("{parameters but
// spacing_px}" in its description), or the one name its placeholder gives ("slow_mps=VALUE").
std::string ParameterWords(const TOptionSpec& option) {
  const std::string value = option.Value;
  if (value.rfind("NAME=", 0) != 0) return value.substr(0, value.find('=') + 1);
  const bool noSpacing = std::strstr(option.Description, "{parameters but spacing_px}") != nullptr;
  std::string words;
  for (const TScenarioParameter& p : ScenarioParameters)
    if (!noSpacing || std::string(p.Name) != "spacing_px") words += (words.empty() ? "" : " ") + std::string(p.Name) + "=";
  return words;
}

// What follows an option that takes a value: files with its extensions, any file, the names
// of the parameters before a NAME=VALUE (then no space, for the value), or nothing to offer
// (a number).
std::string ValueCompletion(const TOptionSpec& option) {
  if (option.Extensions) return "_traincmp_cli_files " + ShellWords(option.Extensions) + "; return";
  if (std::strstr(option.Value, "FILE")) return "_traincmp_cli_files; return";
  if (std::strchr(option.Value, '='))
    return "COMPREPLY=($(compgen -W '" + ParameterWords(option) +
           "' -- \"$cur\")); compopt -o nospace 2>/dev/null; return";
  return "return";
}

// The case arm of one command: the values its options take, then its options.
std::string CommandArm(const TCommandSpec& spec) {
  std::vector<std::pair<std::string, std::string>> arms;  // completion, "'--a' | '--b'"
  std::string options, repeatable;
  for (const TOptionSpec& o : spec.Options) {
    const std::string name = std::string("--") + o.Name;
    options += name + " ";
    if (o.Repeatable) repeatable += name + " ";
    if (!o.Value) continue;
    const std::string completion = ValueCompletion(o);
    auto arm = arms.begin();
    while (arm != arms.end() && arm->first != completion) ++arm;
    if (arm == arms.end()) {
      arms.push_back({completion, "'" + name + "'"});
    } else {
      arm->second += " | '" + name + "'";
    }
  }
  std::string out = "        '" + std::string(spec.Name) + "')\n";
  if (!arms.empty()) {
    out += "            case $prev in\n";
    for (const auto& [completion, names] : arms) out += "                " + names + ") " + completion + " ;;\n";
    out += "            esac\n";
  }
  if (!repeatable.empty()) repeatable.pop_back();
  out += "            options='" + options + "--help'\n";
  out += "            repeatable='" + repeatable + "'\n";
  out += "            ;;\n";
  return out;
}

}  // namespace

std::string BashCompletion() {
  std::string commands;
  for (const TCommandSpec* c : Commands) commands += std::string(c->Name) + " ";
  std::string out =
      "# bash completion for traincmp-cli                       -*- shell-script -*-\n"
      "# Made from traincmp-cli's own command and option declarations when it was built.\n"
      "\n"
      "# Directories and the files whose names end in one of the extensions given (in either\n"
      "# case); every file when none is given.\n"
      "_traincmp_cli_files()\n"
      "{\n"
      "    local IFS=$'\\n' extension\n"
      "    compopt -o filenames 2>/dev/null\n"
      "    if (($# == 0)); then\n"
      "        COMPREPLY=($(compgen -f -- \"$cur\"))\n"
      "        return\n"
      "    fi\n"
      "    COMPREPLY=($(compgen -d -- \"$cur\"))\n"
      "    for extension in \"$@\"; do\n"
      "        COMPREPLY+=($(compgen -f -X \"!*.$extension\" -- \"$cur\"))\n"
      "        COMPREPLY+=($(compgen -f -X \"!*.${extension^^}\" -- \"$cur\"))\n"
      "    done\n"
      "}\n"
      "\n"
      "_traincmp_cli()\n"
      "{\n"
      "    local cur=${COMP_WORDS[COMP_CWORD]} prev=\n"
      "    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}\n"
      "    # bash splits --option=value at the '=': the value belongs to the option before it.\n"
      "    if [[ $cur == = ]]; then\n"
      "        cur=\n"
      "    elif [[ $prev == = ]] && ((COMP_CWORD > 1)); then\n"
      "        prev=${COMP_WORDS[COMP_CWORD - 2]}\n"
      "    fi\n"
      "    COMPREPLY=()\n"
      "    if ((COMP_CWORD == 1)); then\n"
      "        COMPREPLY=($(compgen -W '" +
      commands +
      "--help --version' -- \"$cur\"))\n"
      "        return\n"
      "    fi\n"
      "    local options repeatable\n"
      "    case ${COMP_WORDS[1]} in\n";
  for (const TCommandSpec* c : Commands) out += CommandArm(*c);
  out +=
      "        *) return ;;\n"
      "    esac\n"
      "    # Nothing may follow --help; an option that is not repeatable is offered once.\n"
      "    local given=\" ${COMP_WORDS[*]:2:COMP_CWORD-2} \" option offered=()\n"
      "    [[ $given == *' --help '* || $given == *' -h '* ]] && return\n"
      "    for option in $options; do\n"
      "        [[ \" $repeatable \" != *\" $option \"* && $given == *\" $option \"* ]] || offered+=(\"$option\")\n"
      "    done\n"
      "    COMPREPLY=($(compgen -W \"${offered[*]}\" -- \"$cur\"))\n"
      "}\n"
      "complete -F _traincmp_cli traincmp-cli\n";
  return out;
}
