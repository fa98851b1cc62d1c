#pragma once
// Qt's X11 plugin also keeps an Xlib connection to the display. When Xlib is the first to find
// the server gone, its own handler prints several lines and exits: this one calls `lost`,
// which reports the loss in one line and ends the program.
void OnXlibConnectionLost(void (*lost)());
