// traincmp-explorer-docs: writes the explorer's manual page from its option declarations.
// Run by the build, not installed. Usage: traincmp-explorer-docs FILE VERSION DATE
#include <cstdio>
#include <fstream>
#include <string>

#include "base/streams.h"
#include "frontend/manual.h"
#include "explorer/command.h"

namespace {
// Joins two kinds of text: the synopsis and the options come from ExplorerSpec and ExplorerHelp
// and so follow the declarations, while the keys, the window and the exit status are prose kept
// here. A shortcut that changes in the window has to be changed in that prose by hand.
std::string ExplorerManual(const std::string& version, const std::string& date) {
  // Despite its name this holds three sections, KEYS, WINDOW and EXIT STATUS, as roff source. A
  // request such as .TP counts only at the start of a line, so the text before it must end in \n;
  // adjacent literals join with nothing between them. .BR alternates bold and roman, which sets
  // two keys in bold and the comma between them plain. The C++ \\- reaches the page as \-, a minus
  // sign, where a bare - may be set as a hyphen.
  const std::string keys =
      ".SH KEYS\n.TP\n.B Space\nplay or pause\n.TP\n.BR Right \", \" Left\none tick on or back\n"
      ".TP\n.BR \"Page Down\" \", \" \"Page Up\"\n100 ticks on or back\n.TP\n.BR Home \", \" End\n"
      "the first and the last tick\n"
      ".TP\n.BR Alt+1 \", \" Alt+2 \", \" Alt+3 \", \" Alt+4\nthe Scenario, Summary, Vehicle and Diagram docks: shown, "
      "in front and given the focus\n"
      ".TP\n.BR Ctrl++ \", \" Ctrl+\\- \", \" Ctrl+0\nthe picture zoomed in, out, and pixel for pixel (100 %)\n"
      ".TP\n.B Alt+5\nthe Legend dock: what the picture's lines and colours and the diagram's lines mean\n"
      ".TP\n.B Ctrl+F\nfind a vehicle by its lane and number: selected, and shown at a tick where it is on the track\n"
      ".TP\n.B Alt+6\nthe Plots dock, beside the diagram (closed at first): the selected vehicle's speed, acceleration, jerk "
      "and gap over the run\n"
      ".TP\n.B Escape\nno vehicle selected\n"
      ".PP\nThe time keys act where no field of text or number is being edited; in one, they move in its text.\n"
      ".SH WINDOW\n"
      "The title names the tick shown, the run's last tick, the time and the run as Copy as command gives it, what "
      "differs from the defaults (or its scenario file while the run is the file's, or default scenario), with "
      "[modified] after a change since it was started, opened or saved: "
      "traincmp\\-explorer: tick 2600 of 5000 (144.6 s) \\- \\-\\-length 6 \\-\\-set spacing_px=14.\n.PP\n"
      "The track picture is the one traincmp\\-cli run \\-\\-picture FILE \\-\\-at T draws for the same run, "
      "pixel for pixel; at 100 % each of its pixels is one pixel of the screen, and it scrolls where the window "
      "is smaller. The scenario, summary, vehicle and diagram are docks that can be resized, tabbed, moved, "
      "floated or closed (View brings them back, and Reset layout the first arrangement); the layout, the "
      "window's size and the zoom are kept for the next session. A click on a dot selects its vehicle; the Vehicle dock shows its record at the tick shown, "
      "the row that traincmp\\-cli run \\-\\-trace writes of it. A click on the diagram jumps to that time. "
      "File, Copy as command puts the traincmp\\-cli line that draws the picture shown on the clipboard. "
      "The diagram is drawn at its dock's size in the figure's own text: the wheel zooms in time around the "
      "pointer (Ctrl+wheel in distance), a drag pans, a double\\-click, R or Whole run shows the whole run again; "
      "the selected vehicle's line is picked out. Hovering over a dot names its lane, vehicle, state and train; Go "
      "and Jump to list the run's overlaps, smallest gaps and each train's start of braking by kind, a summary "
      "cell that holds a tick goes there when clicked, and the slider moves one tick a notch of the wheel and "
      "jumps to where it is clicked. "
      "Pin as baseline keeps the run shown: the summary then shows it beside the runs to come, with each metric's "
      "difference (shown \\- baseline); Swap shows the baseline, Clear drops it. The safety criterion (\\-\\-min\\-gap\\-m, "
      "\\-\\-min\\-time\\-gap\\-s and their controls) adds the conflicts to the summary and rings those of the tick "
      "shown over the picture; Play until searches forward to the next conflict, a gap below a value or the selected "
      "vehicle's next change (Space or Escape stops it). File, Record range writes a range of ticks as the video "
      "traincmp\\-cli run \\-\\-video makes of them. "
      "The Vehicle dock shows each figure to the digits that mean something (the trace row's value in its tooltip and "
      "in a copy); the Plots dock draws its speed, acceleration, jerk and gap over the run with a cursor at the tick "
      "shown, where a click jumps, and File exports its trace rows (CSV) or its plots (PNG, SVG, PDF). Escape or a "
      "click where no dot is deselects it. A value typed into a field is judged by traincmp\\-cli's own checks: one "
      "refused keeps its text, is marked and says why beside it, and the run shown stays until every field is sound.\n"
      ".SH EXIT STATUS\n0 when the window was closed, 1 when the display cannot be opened or was lost, 2 for bad "
      "usage (one line on standard error, before any window opens).\n";
  return ProgramManual("traincmp-explorer", version, date, "show any tick of a traincmp run, forwards or backwards",
                       ExplorerSpec().Synopsis,
                       [] {  // the usage line is the synopsis
                         const std::string help = ExplorerHelp();
                         // Keeps what follows the first blank line; the 2 steps over both
                         // newlines. For "usage: x\n\noptions" find gives 8 and the text from 10
                         // on is "options". The help must have that blank line after its usage,
                         // since npos + 2 would wrap round to 1.
                         return help.substr(help.find("\n\n") + 2);
                       },
                       keys, ".BR traincmp\\-cli (1),\n.BR traincmp (1)\n");
}
}  // namespace

int main(int argc, char** argv) {
  // Has to come before the file is opened: with standard error closed, the page could be given
  // descriptor 2, and a message printed later would land in it.
  HoldStandardStreams();
  // The program's name and three arguments make 4. Wrong usage leaves with 2 before any file is
  // touched, a failed write with 1.
  if (argc != 4) {
    std::fprintf(stderr, "usage: traincmp-explorer-docs FILE VERSION DATE\n");
    return 2;
  }
  std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
  // A failed open needs no test of its own here: writing to a failed stream does nothing and
  // leaves its error set.
  file << ExplorerManual(argv[2], argv[3]);
  // Closing flushes what is still buffered, so a full disk may show only now. The stream is
  // therefore tested after this; its destructor would report nothing.
  file.close();
  if (file) return 0;
  std::fprintf(stderr, "traincmp-explorer-docs: cannot write %s\n", argv[1]);
  return 1;
}
