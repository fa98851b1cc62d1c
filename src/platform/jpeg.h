#pragma once
// JPEG decoding through libjpeg. Any error in the data gives an empty image; the
// library's error exit is caught, never left to end the program.
#include <cstddef>
#include <cstdint>
#include <vector>

struct TDecodedImage {
  int32_t Width = 0;
  int32_t Height = 0;
  std::vector<uint32_t> Pixels;  // row by row, 0xFFRRGGBB
  bool Empty() const { return Width == 0 || Height == 0; }
};

TDecodedImage DecodeJpeg(const uint8_t* data, size_t size);
