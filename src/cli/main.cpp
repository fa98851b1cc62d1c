// traincmp-cli: the simulation of the window program without a window.
//
// Three programs are built from this file. traincmp-cli is plain C++: it runs, compares and
// prints without loading a single library of Qt or FFmpeg, which would cost more than a
// whole run. A command that asks for a picture, a diagram or a chart it hands over,
// arguments and all, to traincmp-cli-draw, built with TRAINCMP_DRAWS: the same program with
// the drawing (figures/pictures.h). One that asks for a video goes to traincmp-cli-video,
// built with TRAINCMP_VIDEOS too, which also loads FFmpeg and its codecs (figures/video.h):
// dozens of libraries a picture has no use for. Both live beside traincmp-cli in a build
// and in libexec/traincmp once installed.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "base/streams.h"
#include "cli/commands.h"
#include "frontend/command_tables.h"
#include "frontend/status.h"

#if TRAINCMP_DRAWS
#include <memory>

#include <QGuiApplication>

#include "figures/pictures.h"
#include "figures/toolkit.h"
#if TRAINCMP_VIDEOS
#include "figures/video.h"
#endif
#else
#include <cerrno>
#include <climits>

#include <unistd.h>
#endif

namespace {

#if !TRAINCMP_DRAWS
// The program that runs a command that draws, by what it draws.
constexpr const char* DrawingProgram = "traincmp-cli-draw";
constexpr const char* VideoProgram = "traincmp-cli-video";

// The program the command line is for: nullptr for this one, the video program when an
// option names a video, else the drawing program when an option that the table of options
// marks as drawn is given, wherever it stands (a value that only looks like one makes the
// drawing program run the command, which does the same as this one would).
const char* ProgramFor(int argc, char** argv) {
  const char* program = nullptr;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    while (*a == '-') ++a;
    if (a == argv[i]) continue;
    for (const TCommandSpec* command : Commands)
      for (const TOptionSpec& option : command->Options)
        if (option.Draws && std::strncmp(a, option.Name, std::strlen(option.Name)) == 0) {
          if (std::strcmp(option.Name, "video") == 0) return VideoProgram;
          program = DrawingProgram;
        }
  }
  return program;
}

// Replaces this process with `name`, found beside this program or, installed, at its place
// in libexec. Returns only when neither can be started, naming the one found (or the
// installed place when there is none) and why. The drawing program runs under this
// program's name, which the loader's own messages then start with, as ours do.
int HandOverTo(const char* name, char** argv) {
  char self[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  std::string folder = ".";
  if (n > 0) {
    self[n] = '\0';
    folder = self;
    folder.erase(folder.rfind('/'));
  }
  const std::string beside = folder + "/" + name;
  const std::string installed = folder + "/" TRAINCMP_DRAW_FROM_BIN "/" + name;
  argv[0] = const_cast<char*>("traincmp-cli");
  const std::string* found = &installed;
  int error = ENOENT;
  for (const std::string* program : {&beside, &installed}) {
    execv(program->c_str(), argv);
    if (errno != ENOENT && error == ENOENT) {
      found = program;
      error = errno;
    }
  }
  return Report(Failure("cannot start the drawing program " + *found + ": " + std::strerror(error)));
}
#endif

int Main(int argc, char** argv) {
#if TRAINCMP_DRAWS
  // Fonts need a GUI application, whatever the command (figures/toolkit.h).
  const std::unique_ptr<QGuiApplication> toolkit = StartToolkit(argc, argv);
#if TRAINCMP_VIDEOS
  TVideoPictures pictures;
#else
  TPictures pictures;
#endif
  Drawing = &pictures;
#else
  // The C library stays in its "C" locale: numbers are written with '.'.
  if (const char* program = ProgramFor(argc, argv)) return HandOverTo(program, argv);
#endif
  return RunCommandLine(std::vector<std::string>(argv, argv + argc));
}

}  // namespace

int main(int argc, char** argv) {
  // A closed standard stream never becomes an output file (base/streams.h).
  HoldStandardStreams();
  WatchStandardOutput();
  // A write beyond the file-size limit fails with EFBIG, and one to a pipe whose reader has
  // gone with EPIPE: each is reported like any other write error, instead of killing the
  // program without a word and leaving its temporaries behind.
  std::signal(SIGXFSZ, SIG_IGN);
  std::signal(SIGPIPE, SIG_IGN);
  try {
    return Main(argc, argv);
  } catch (const std::bad_alloc&) {
    // Written as it stands: a message made up now could need the memory there is not.
    std::fputs("traincmp-cli: out of memory\n", stderr);
    return 1;
  }
}
