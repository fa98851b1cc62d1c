#include "frontend/values.h"

#include <algorithm>
#include <cstdio>

#include "analysis/decimal.h"

std::optional<int64_t> WholeNumber(const std::string& text, int64_t lo, int64_t hi) {
  // At most 18 digits after the '+': no argument is read at length, leading zeros included.
  if (text.size() > (text.size() > 1 && text[0] == '+' ? 19u : 18u)) return std::nullopt;
  return PlainWhole(text, lo, hi);
}

std::optional<std::vector<int32_t>> WholeList(const std::string& text, int64_t lo, int64_t hi) {
  std::vector<int32_t> numbers;
  auto add = [&](int64_t n) {
    if (std::find(numbers.begin(), numbers.end(), n) != numbers.end()) return false;
    numbers.push_back(static_cast<int32_t>(n));
    return true;
  };
  for (const std::string& part : Split(text, ',')) {
    const std::vector<std::string> ends = Split(part, ':');
    if (ends.size() == 1) {
      const auto n = WholeNumber(part, lo, hi);
      if (!n || !add(*n)) return std::nullopt;
      continue;
    }
    if (ends.size() > 3) return std::nullopt;
    const auto a = WholeNumber(ends[0], lo, hi), b = WholeNumber(ends[1], lo, hi);
    // A STEP of at most the whole range A to B: B - A + 1 gives A alone, more is refused.
    const auto step = ends.size() == 3 ? WholeNumber(ends[2], 1, hi - lo + 1) : std::optional<int64_t>(1);
    if (!a || !b || !step || *a > *b || *step > *b - *a + 1) return std::nullopt;
    for (int64_t n = *a; n <= *b; n += *step)
      if (!add(n)) return std::nullopt;
  }
  return numbers;
}

std::optional<uint64_t> Seed(const std::string& text) { return SeedOf(text); }

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t at = 0;
  for (size_t end; (end = text.find(separator, at)) != std::string::npos; at = end + 1)
    parts.push_back(text.substr(at, end - at));
  parts.push_back(text.substr(at));
  return parts;
}

std::optional<double> Decimal(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\n\v\f\r");
  if (first == std::string::npos) return std::nullopt;
  return PlainDouble(text.substr(first, text.find_last_not_of(" \t\n\v\f\r") + 1 - first));
}

std::optional<std::pair<double, double>> DecimalRange(const std::string& text, const std::string& most) {
  const std::vector<std::string> parts = Split(text, ':');
  if (parts.size() != 2) return std::nullopt;
  const auto a = Decimal(parts[0]), b = Decimal(parts[1]), limit = Decimal(most);
  if (!a || !b || !limit || !(*a >= 0) || !(*a < *b) || !(*b <= *limit)) return std::nullopt;
  return std::pair<double, double>(*a, *b);
}

std::string ShortDecimal(long double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.4Lf", value);
  std::string number = text;
  number.erase(number.find_last_not_of('0') + 1);
  if (number.back() == '.') number.pop_back();
  return number;
}

std::optional<std::pair<int32_t, int32_t>> RangeOf(const std::string& text, int64_t lo, int64_t hi) {
  const std::vector<std::string> parts = Split(text, ':');
  if (parts.size() != 2) return std::nullopt;
  const auto a = WholeNumber(parts[0], lo, hi), b = WholeNumber(parts[1], lo, hi);
  if (!a || !b || *a > *b) return std::nullopt;
  return std::pair<int32_t, int32_t>(static_cast<int32_t>(*a), static_cast<int32_t>(*b));
}
