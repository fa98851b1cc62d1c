#include "analysis/trend.h"

#include <cmath>

TGapTrend GapTrendOf(const std::vector<double>& gaps, const std::vector<int32_t>& firsts, int32_t length,
                     int32_t fleet, double below) {
  TGapTrend trend;
  std::vector<int32_t> with;
  for (size_t t = 0; t < gaps.size(); ++t)
    if (!std::isnan(gaps[t])) with.push_back(static_cast<int32_t>(t) + 1);
  if (with.size() < 3) return trend;
  const size_t from = with.size() < 6 ? 0 : with.size() / 2;
  double n = 0, sx = 0, sy = 0;
  for (size_t i = from; i < with.size(); ++i) {
    n += 1;
    sx += with[i];
    sy += gaps[static_cast<size_t>(with[i] - 1)];
  }
  const double mx = sx / n, my = sy / n;
  double sxx = 0, sxy = 0;
  for (size_t i = from; i < with.size(); ++i) {
    const double dx = with[i] - mx;
    sxx += dx * dx;
    sxy += dx * (gaps[static_cast<size_t>(with[i] - 1)] - my);
  }
  trend.Trains = static_cast<int32_t>(n);
  const double slope = sxy / sxx;
  trend.Slope = slope;
  trend.AtZero = my - slope * mx;
  // The first train n >= 1 with AtZero + Slope x n < below.
  const double a = *trend.AtZero;
  double train = 0;
  if (a + slope < below) {
    train = 1;
  } else if (slope < 0) {
    train = std::floor((below - a) / slope) + 1;
  }
  if (train < 1) return trend;
  // Far beyond any fleet: none.
  if (train > 1e7) return trend;
  trend.Train = static_cast<int32_t>(train);
  const int32_t known = static_cast<int32_t>(firsts.size());
  const int64_t vehicle = trend.Train <= known ? firsts[static_cast<size_t>(trend.Train - 1)]
                                               : static_cast<int64_t>(firsts.back()) +
                                                     static_cast<int64_t>(trend.Train - known) * length;
  trend.Vehicle = vehicle <= fleet ? static_cast<int32_t>(vehicle) : 0;
  return trend;
}
