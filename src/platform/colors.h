#pragma once
#include <cstdint>

// A colour as the program stores it: 24-bit RGB in a 32-bit word, 0x00BBGGRR.
using TColor = uint32_t;

constexpr int ColorRed(TColor c) { return static_cast<int>(c & 0xFFu); }
constexpr int ColorGreen(TColor c) { return static_cast<int>((c >> 8) & 0xFFu); }
constexpr int ColorBlue(TColor c) { return static_cast<int>((c >> 16) & 0xFFu); }
