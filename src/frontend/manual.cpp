#include "frontend/manual.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <limits>
#include <vector>

#include "frontend/command_tables.h"
#include "frontend/options.h"

namespace {

// A help text with each paragraph on one line, made by the same code as --help with the
// wrapping lifted: line breaks and indents that remain are the ones the text asks for.
std::string Unwrapped(const std::function<std::string()>& make) {
  const int saved = WrapWidth;
  WrapWidth = std::numeric_limits<int>::max() / 2;
  std::string text = make();
  WrapWidth = saved;
  return text;
}

// Text for troff. Every hyphen is \-, which man prints as an ASCII '-' so that option names
// can be searched for and copied; quotes are the typewriter ones; a long list of CSV
// columns may break after its commas.
std::string Escaped(const std::string& text) {
  std::string out;
  size_t wordStart = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == ' ') wordStart = i + 1;
    switch (c) {
      case '\\': out += "\\e"; break;
      case '-': out += "\\-"; break;
      case '\'': out += "\\(aq"; break;
      case '`': out += "\\(ga"; break;
      case '"': out += "\\(dq"; break;
      case ',': {
        const size_t wordEnd = std::min(text.find(' ', i), text.size());
        out += wordEnd - wordStart > 30 ? ",\\:" : ",";
        break;
      }
      default: out += c;
    }
  }
  return out;
}

// One line of running text: a line that starts with a dot would be read as a request.
std::string TextLine(const std::string& text) {
  const std::string escaped = Escaped(text);
  return (escaped.empty() || escaped[0] != '.' ? "" : "\\&") + escaped + "\n";
}

// Words of a usage line or an option: names in bold, placeholders (capitalised) in italics.
std::string Formatted(const std::string& text) {
  std::string out;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = std::min(text.find(' ', at), text.size());
    std::string word = text.substr(at, end - at);
    std::string before, after;
    while (!word.empty() && (word.front() == '[' || word.front() == '|')) before += word.front(), word.erase(0, 1);
    while (!word.empty() && (word.back() == ']' || word.back() == ',')) after.insert(0, 1, word.back()), word.pop_back();
    const bool placeholder = !word.empty() && std::isupper(static_cast<unsigned char>(word[0]));
    if (!out.empty()) out += ' ';
    out += Escaped(before) + (word.empty() ? "" : (placeholder ? "\\fI" : "\\fB") + Escaped(word) + "\\fR") +
           Escaped(after);
    at = end + 1;
  }
  return out + "\n";
}

struct THelpLine {
  int Indent = 0;
  std::string Text;  // without the indent; empty for a blank line
};

std::vector<THelpLine> LinesOf(const std::string& text) {
  std::vector<THelpLine> lines;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = std::min(text.find('\n', at), text.size());
    const std::string line = text.substr(at, end - at);
    const size_t first = line.find_first_not_of(' ');
    if (first == std::string::npos) {
      lines.push_back({});
    } else {
      lines.push_back({static_cast<int>(first), line.substr(first)});
    }
    at = end + 1;
  }
  return lines;
}

// "Exit status: 0 done, ..." opens a section of its own: a label of a few plain words.
bool LabelledParagraph(const std::string& text, std::string& label, std::string& rest) {
  const size_t colon = text.find(": ");
  if (colon == std::string::npos || colon > 24) return false;
  for (size_t i = 0; i < colon; ++i)
    if (!std::isalpha(static_cast<unsigned char>(text[i])) && text[i] != ' ') return false;
  label = text.substr(0, colon);
  rest = text.substr(colon + 2);
  if (!rest.empty()) rest[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(rest[0])));
  return true;
}

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string CommandSections();

// Help text as man(7) markup. Plain lines are paragraphs (a line that follows another at the
// same indent is a line break in it); "Heading:" over indented rows heads them; a row
// "TERM  text", or a row over more deeply indented lines, is a tagged paragraph; a row that
// is a traincmp-cli command line is shown as typed. On the overview (`sections`) the
// headings and labelled paragraphs are sections, the commands section is followed by the
// full description of every command, and the usage line is the synopsis.
std::string Rendered(const std::string& help, bool sections) {
  const std::vector<THelpLine> lines = LinesOf(help);
  std::string out;
  std::string section;         // the overview's current section
  bool commandsWritten = false;
  int plainIndent = -1;        // indent of the plain line just written, -1 when none
  auto openSection = [&](const std::string& name) {
    if (section == "COMMANDS") {
      out += CommandSections();
      commandsWritten = true;
    }
    section = name;
    out += ".SH " + Escaped(name) + "\n";
    plainIndent = -1;
  };
  for (size_t i = 0; i < lines.size(); ++i) {
    const THelpLine& line = lines[i];
    if (line.Text.empty()) {
      plainIndent = -1;
      continue;
    }
    const bool rowsFollow = i + 1 < lines.size() && lines[i + 1].Indent > line.Indent && !lines[i + 1].Text.empty();
    if (line.Indent == 0 && line.Text.rfind("Usage: ", 0) == 0) {
      if (sections) {
        out += ".SH SYNOPSIS\n" + Formatted(line.Text.substr(7));
        for (const TCommandSpec* c : Commands) out += ".br\n" + Formatted(std::string("traincmp-cli ") + c->Synopsis);
        section = "SYNOPSIS";
      } else {
        out += ".PP\n" + Formatted(line.Text.substr(7));
      }
      plainIndent = -1;
      continue;
    }
    std::string label, rest;
    if (line.Indent == 0 && rowsFollow && line.Text.back() == ':') {
      const std::string heading = line.Text.substr(0, line.Text.size() - 1);
      if (sections) {
        openSection(Upper(heading));
      } else {
        out += ".PP\n" + TextLine(line.Text);
      }
      plainIndent = -1;
      continue;
    }
    if (line.Indent == 0 && sections && LabelledParagraph(line.Text, label, rest)) {
      openSection(Upper(label));
      out += TextLine(rest);
      plainIndent = 0;
      continue;
    }
    if (line.Indent == 0) {
      if (sections && (section.empty() || section == "SYNOPSIS")) openSection("DESCRIPTION");
      out += (plainIndent == 0 ? ".br\n" : ".PP\n") + TextLine(line.Text);
      plainIndent = 0;
      continue;
    }
    if (line.Text.rfind("traincmp-cli ", 0) == 0) {  // command lines, as typed
      out += ".PP\n.RS 4\n.nf\n";
      for (; i < lines.size() && lines[i].Indent > 0 && lines[i].Text.rfind("traincmp-cli ", 0) == 0; ++i)
        out += TextLine(lines[i].Text);
      --i;
      out += ".fi\n.RE\n";
      plainIndent = -1;
      continue;
    }
    const size_t gap = line.Text.find("  ");
    const size_t text = gap == std::string::npos ? gap : line.Text.find_first_not_of(' ', gap);
    if (text != std::string::npos || rowsFollow) {  // a term and its text
      out += ".TP\n" + Formatted(line.Text.substr(0, gap));
      bool first = true;
      if (text != std::string::npos) {
        out += TextLine(line.Text.substr(text));
        first = false;
      }
      for (; i + 1 < lines.size() && lines[i + 1].Indent > line.Indent && !lines[i + 1].Text.empty(); ++i) {
        out += (first ? "" : ".br\n") + TextLine(lines[i + 1].Text);
        first = false;
      }
      plainIndent = -1;
      continue;
    }
    out += (plainIndent == line.Indent ? ".br\n" : ".IP\n") + TextLine(line.Text);
    plainIndent = line.Indent;
  }
  if (sections && (section == "COMMANDS" || !commandsWritten)) {
    if (section != "COMMANDS") out += ".SH COMMANDS\n";
    out += CommandSections();
  }
  return out;
}

// Every command in full: its --help as a subsection.
std::string CommandSections() {
  std::string out;
  for (const TCommandSpec* c : Commands)
    out += ".SS \"traincmp\\-cli " + Escaped(c->Name) + "\"\n" + Rendered(Unwrapped([c] { return HelpOf(*c); }), false);
  return out;
}

std::string Header(const std::string& name, const std::string& version, const std::string& date,
                   const std::string& summary) {
  // No hyphenation and a ragged right margin: names and numbers stay whole.
  return ".TH " + Escaped(Upper(name)) + " 1 \"" + Escaped(date) + "\" \"traincmp " + Escaped(version) +
         "\" \"User Commands\"\n.nh\n.ad l\n.SH NAME\n" + Escaped(name) + " \\- " + Escaped(summary) + "\n";
}

struct TControl {
  const char* Name;
  const char* Text;
};

// The window's controls, as the window program's page describes them.
const TControl WindowControls[] = {
    {"RUN",
     "starts a run of up to 5000 ticks (0.0556 s of simulated time each); clicking it during a run starts a fresh "
     "run inside it"},
    {"TRAIN LENGTH",
     "scroll bar: the train length, 1 to 10, read by the next RUN for both lanes. It is disabled during a run; STOP "
     "or a repaint of the window enables it, and moving it then changes lane 2's train length at once"},
    {"SPEED", "scroll bar: the animation speed, 8 (real time) to 100 (12.5 times faster), from the next tick on"},
    {"STOP", "ends the run at the next tick and leaves the picture as it is"},
    {"the two edit boxes", "echo the scroll bars; typing into them changes nothing"},
};

}  // namespace

std::string CliManual(const std::string& version, const std::string& date) {
  return Header("traincmp-cli", version, date, "run the train-forming simulation of traincmp without a window") +
         Rendered(Unwrapped(MainHelp), true) + ".SH SEE ALSO\n.BR traincmp (1),\n" +
         TextLine("and the guide with every output, metric and worked study: traincmp-cli.md.gz in the package's "
                  "documentation folder (/usr/share/doc/traincmp/ when installed from the Debian package; read it "
                  "with zless).");
}

std::string WindowManual(const std::string& version, const std::string& date) {
  std::string out = Header("traincmp", version, date, "animate and compare two ways of forming vehicles into trains");
  out += ".SH SYNOPSIS\n.B traincmp\n.SH DESCRIPTION\n" +
         TextLine("traincmp animates two lanes of a guideway that take the same stream of 1000 vehicles, arriving "
                  "at 8 m/s, and runs them side by side along a 5 km track drawn as 12 rows. Lane 1 closes each "
                  "train up by speeding its followers up behind a leader; lane 2 slows every vehicle down so that "
                  "the gaps shrink. Each train then accelerates to 42 m/s, cruises, brakes before the end of the "
                  "track and splits up again.") +
         ".PP\n" +
         TextLine("Every vehicle is a dot whose colour shows its state: its own colour while it forms, red while "
                  "its train accelerates, white while it cruises, blue while it brakes, and its own colour again "
                  "once the train splits. On each track row the upper line is lane 1, the lower line lane 2.") +
         ".SH CONTROLS\n";
  for (const TControl& control : WindowControls) out += ".TP\n.B " + Escaped(control.Name) + "\n" + TextLine(control.Text);
  out += ".SH OPTIONS\n" + TextLine("traincmp takes no options.") + ".SH ENVIRONMENT\n.TP\n.BR DISPLAY \", \" WAYLAND_DISPLAY\n" +
         TextLine("the display to open the window on; without either, traincmp exits with a message. On a machine "
                  "without a desktop, run it on a virtual display: xvfb-run traincmp.") +
         ".SH SEE ALSO\n.BR traincmp\\-cli (1)\n";
  return out;
}

std::string ProgramManual(const std::string& name, const std::string& version, const std::string& date,
                          const std::string& summary, const std::string& synopsis,
                          const std::function<std::string()>& help, const std::string& sections,
                          const std::string& seeAlso) {
  return Header(name, version, date, summary) + ".SH SYNOPSIS\n" + Formatted(name + " " + synopsis) +
         ".SH DESCRIPTION\n" + Rendered(Unwrapped(help), false) + sections + ".SH SEE ALSO\n" + seeAlso;
}
