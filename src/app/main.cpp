// Program start: the application, the main form, the message loop.
#include <cstdio>

#include "app/form1.h"
#include "base/streams.h"
#include "platform/application.h"

int main(int argc, char** argv) {
  HoldStandardStreams();
  if (!DisplayAvailable()) {
    std::fprintf(stderr,
                 "traincmp: no display to open (DISPLAY and WAYLAND_DISPLAY are not set); "
                 "without a desktop, try: xvfb-run traincmp\n");
    return 1;
  }
  Application->Initialize(argc, argv);
  Application->CreateForm(Form1);
  return Application->Run();
}
