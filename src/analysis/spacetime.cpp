#include "analysis/spacetime.h"

#include <cmath>

double NiceCeiling(double value) {
  if (value <= 0) return 1;
  double base = std::pow(10.0, std::floor(std::log10(value)));
  for (double f : {1.0, 2.0, 2.5, 5.0, 10.0})
    if (f * base >= value - 1e-9) return f * base;
  return 10 * base;
}
