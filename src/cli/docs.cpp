// traincmp-docs: writes the manual pages of both programs and the bash completion of
// traincmp-cli, made from the companion's own declarations. Run by the build, not installed.
// Usage: traincmp-docs DIRECTORY VERSION DATE
#include <cstdio>
#include <fstream>
#include <string>

#include "base/streams.h"
#include "cli/completion.h"
#include "frontend/manual.h"

namespace {

bool WriteFile(const std::string& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << text;
  file.close();
  if (file) return true;
  std::fprintf(stderr, "traincmp-docs: cannot write %s\n", path.c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  HoldStandardStreams();
  if (argc != 4) {
    std::fprintf(stderr, "usage: traincmp-docs DIRECTORY VERSION DATE\n");
    return 2;
  }
  const std::string directory = argv[1], version = argv[2], date = argv[3];
  const bool written = WriteFile(directory + "/traincmp-cli.1", CliManual(version, date)) &&
                       WriteFile(directory + "/traincmp.1", WindowManual(version, date)) &&
                       WriteFile(directory + "/traincmp-cli.bash", BashCompletion());
  return written ? 0 : 1;
}
