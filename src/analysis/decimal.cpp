#include "analysis/decimal.h"

#include <algorithm>
#include <cstdio>
#include <clocale>
#include <cstdlib>
#include <locale.h>

std::optional<TDecimalText> DecimalTextOf(const std::string& text) {
  TDecimalText d;
  size_t i = text.size() > 0 && text[0] == '+' ? 1 : 0;
  bool digits = false;
  int64_t decimals = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      digits = true;
      if (!d.Digits.empty() || c != '0') d.Digits += c;
      if (d.Point) ++decimals;
    } else if (c == '.' && !d.Point) {
      d.Point = true;
    } else {
      break;
    }
  }
  if (!digits) return std::nullopt;
  if (i < text.size()) {
    if (text[i] != 'e' && text[i] != 'E') return std::nullopt;
    d.HasExponent = true;
    bool negative = false;
    if (++i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i == text.size()) return std::nullopt;
    int64_t exponent = 0;
    for (; i < text.size(); ++i) {
      if (text[i] < '0' || text[i] > '9') return std::nullopt;
      exponent = std::min<int64_t>(exponent * 10 + (text[i] - '0'), int64_t{1} << 40);
    }
    d.Exponent = negative ? -exponent : exponent;
  }
  d.Exponent -= decimals;
  while (!d.Digits.empty() && d.Digits.back() == '0') {
    d.Digits.pop_back();
    ++d.Exponent;
  }
  return d;
}

std::optional<int64_t> Scaled(const TDecimalText& d, int32_t places) {
  if (d.Digits.empty()) return 0;
  const int64_t zeros = d.Exponent + places;
  if (zeros < 0 || static_cast<int64_t>(d.Digits.size()) + zeros > 17) return std::nullopt;
  int64_t value = 0;
  for (char c : d.Digits) value = value * 10 + (c - '0');
  for (int64_t i = 0; i < zeros; ++i) value *= 10;
  return value;
}

namespace {
// The C locale, whatever the program's.
locale_t CLocale() {
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return c;
}
}  // namespace

std::optional<long double> PlainDecimal(const std::string& text) {
  if (!DecimalTextOf(text)) return std::nullopt;
  return strtold_l(text.c_str(), nullptr, CLocale());
}

std::optional<double> PlainDouble(const std::string& text) {
  if (!DecimalTextOf(text)) return std::nullopt;
  return strtod_l(text.c_str(), nullptr, CLocale());
}

std::optional<int64_t> PlainWhole(const std::string& text, int64_t lo, int64_t hi) {
  const auto d = DecimalTextOf(text);
  if (!d || d->Point || d->HasExponent) return std::nullopt;
  const auto value = Scaled(*d, 0);
  if (!value || *value < lo || *value > hi) return std::nullopt;
  return value;
}

std::optional<uint64_t> SeedOf(const std::string& given) {
  const std::string text = given.substr(given.size() > 1 && given[0] == '+' ? 1 : 0);
  if (text.empty() || text.size() > 20) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

bool InSteps(const std::string& text, int32_t places, int64_t lo, int64_t hi, int64_t step) {
  const auto d = DecimalTextOf(text);
  const auto h = d ? Scaled(*d, places) : std::nullopt;
  return h && *h >= lo && *h <= hi && (*h - lo) % step == 0;
}

std::string Unscaled(int64_t value, int32_t places) {
  std::string digits = std::to_string(value);
  if (places == 0) return digits;
  if (digits.size() <= static_cast<size_t>(places)) digits.insert(0, static_cast<size_t>(places) + 1 - digits.size(), '0');
  digits.insert(digits.size() - static_cast<size_t>(places), ".");
  return digits;
}

std::string ShortUnscaled(int64_t value, int32_t places) {
  std::string digits = Unscaled(value, places);
  if (places == 0) return digits;
  digits.erase(digits.find_last_not_of('0') + 1);
  if (digits.back() == '.') digits.pop_back();
  return digits;
}

std::string FewestDecimals(long double value) {
  char text[64];
  for (int places = 1; places <= 30; ++places) {
    std::snprintf(text, sizeof text, "%.*Lf", places, value);
    std::string s = text;
    if (PlainDecimal(s) == value) {
      while (s.back() == '0' && s[s.size() - 2] != '.') s.pop_back();
      return s;
    }
  }
  return text;
}

bool DecimalInSteps(const std::string& text, int32_t loHundredths, int32_t hiHundredths, int32_t stepHundredths,
                    long double& value) {
  const auto v = PlainDecimal(text);
  if (!v || !InSteps(text, 2, loHundredths, hiHundredths, stepHundredths)) return false;
  value = *v;
  return true;
}
