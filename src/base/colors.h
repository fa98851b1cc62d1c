#pragma once
#include <cstdint>

// A colour as the program stores it: 24-bit RGB in a 32-bit word, 0x00BBGGRR.
using TColor = uint32_t;

constexpr int ColorRed(TColor c) { return static_cast<int>(c & 0xFFu); }
constexpr int ColorGreen(TColor c) { return static_cast<int>((c >> 8) & 0xFFu); }
constexpr int ColorBlue(TColor c) { return static_cast<int>((c >> 16) & 0xFFu); }

// The named colours, each value written once: the palette of the simulation and the
// pictures' defaults both take theirs from here.
constexpr TColor clBlack = 0x000000;
constexpr TColor clGreen = 0x008000;
constexpr TColor clOlive = 0x008080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clWhite = 0xFFFFFF;
