#pragma once
// The three logo pictures, JPEG data built into the program.
#include <cstddef>
#include <cstdint>

extern const uint8_t LogoLeft[];
extern const size_t LogoLeftSize;
extern const uint8_t LogoCentre[];
extern const size_t LogoCentreSize;
extern const uint8_t LogoRight[];
extern const size_t LogoRightSize;
