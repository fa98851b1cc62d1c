#pragma once
// The values the command line takes, read from its text: whole numbers, seeds, decimals,
// ranges A:B, lists.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// A whole decimal number in lo..hi: digits, after a '+' if it has one (no point, no exponent),
// read as a scenario's values are (analysis/decimal.h).
std::optional<int64_t> WholeNumber(const std::string& text, int64_t lo, int64_t hi);

// Whole numbers in lo..hi, each once, in the order given: N1,N2,..., A:B (A to B) or A:B:STEP
// (A, A + STEP, ... up to B), the forms mixed between commas if need be ("1,4:6").
std::optional<std::vector<int32_t>> WholeList(const std::string& text, int64_t lo, int64_t hi);

// A seed: any whole number that fits 64 bits, written as WholeNumber reads one (the scenario
// file's reader's, analysis/decimal.h).
std::optional<uint64_t> Seed(const std::string& text);

// The parts of `text` between the separators.
std::vector<std::string> Split(const std::string& text, char separator);

// A decimal number as the scenario's values are written (analysis/decimal.h), '.' whatever the
// locale; spaces around it allowed.
std::optional<double> Decimal(const std::string& text);

// A range A:B of decimal numbers with 0 <= A < B <= most, where most is the limit as the
// messages write it.
std::optional<std::pair<double, double>> DecimalRange(const std::string& text, const std::string& most);

// A number with as few of its first four decimals as it takes: "5000", "38.92".
std::string ShortDecimal(long double value);

// A range A:B of whole numbers within lo..hi with A <= B.
std::optional<std::pair<int32_t, int32_t>> RangeOf(const std::string& text, int64_t lo, int64_t hi);
