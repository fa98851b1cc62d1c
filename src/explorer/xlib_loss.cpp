/*
 * Hands Xlib's fatal I/O error to one process-wide callback.
 */
#include "explorer/xlib_loss.h"

#include <cstdlib>

#include <X11/Xlib.h>

namespace {
void (*Lost)() = nullptr;

int ConnectionLost(Display*) {
  if (Lost != nullptr) Lost();
  // Skips atexit handlers and static destructors; status 1.
  std::_Exit(1);
}
}  // namespace

void OnXlibConnectionLost(void (*lost)()) {
  Lost = lost;
  XSetIOErrorHandler(ConnectionLost);
}
