#pragma once
// The grammar of the numbers the program reads from text, one reader for the scenario's
// values, its file, its sweeps and every front end's options: whole numbers, seeds and decimals
// by their exact decimal value, never by a double's rounding.
#include <cstdint>
#include <optional>
#include <string>

// A number as a value's text gives it: an optional '+', digits with at most one '.' among
// them, and an optional exponent (e or E, an optional sign, digits): no hex, no spaces, no '-'
// (no value is negative, and -0 would be a value of its own). Its exact value is
// Digits x 10^Exponent, Digits without leading or trailing zeros ("" for zero).
struct TDecimalText {
  std::string Digits;
  int64_t Exponent = 0;
  bool Point = false, HasExponent = false;
};
std::optional<TDecimalText> DecimalTextOf(const std::string& text);

// The exact value of a decimal text in units of 10^-places, when it is a whole number of them
// (of at most 17 digits).
std::optional<int64_t> Scaled(const TDecimalText& d, int32_t places);

// A decimal read as strtold reads it in the C locale, whatever the program's locale.
std::optional<long double> PlainDecimal(const std::string& text);

// The same text read into a double as strtod reads it in the C locale: correctly rounded once.
std::optional<double> PlainDouble(const std::string& text);

// A whole number in lo..hi: an optional '+' and digits.
std::optional<int64_t> PlainWhole(const std::string& text, int64_t lo, int64_t hi);

// A seed: any whole number that fits 64 bits, an optional '+' and at most 20 digits.
std::optional<uint64_t> SeedOf(const std::string& text);

// Whether the text's exact value is a whole number of steps from lo to hi, all in units of
// 10^-places: a value a billionth off its grid is as far off as one a tenth off.
bool InSteps(const std::string& text, int32_t places, int64_t lo, int64_t hi, int64_t step);

// A value in units of 10^-places as its decimal text: 2 hundredths "0.02", 600 "6.00"; and
// with as few decimals as it takes: "0.02", "6".
std::string Unscaled(int64_t value, int32_t places);
std::string ShortUnscaled(int64_t value, int32_t places);

// A long double with the fewest decimals that read back to the same bits: "3.5".
std::string FewestDecimals(long double value);

// A decimal read as a scenario parameter's is (its text exactly, '.' whatever the locale), which
// must be a whole number of steps from lo to hi, all three in hundredths: the value's bits.
bool DecimalInSteps(const std::string& text, int32_t loHundredths, int32_t hiHundredths, int32_t stepHundredths,
                    long double& value);
