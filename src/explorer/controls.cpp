/*
 * Converts between typed text and numbers for the window's fields, judges a typed option with the
 * command line's own parser and checks, and compares runs or puts them into words. Qt calls
 * valueFromText to read a field and textFromValue to write it; the latter consults Edited_, which
 * typing sets and showing a value or stepping clears. Edited_ has to be cleared before setValue,
 * or the old typed text could stay as the text of the new value.
 */
#include "explorer/controls.h"

#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <algorithm>
#include <climits>
#include <cmath>
#include <sstream>
#include <vector>

#include "analysis/energy.h"
#include "analysis/records.h"
#include "analysis/scenario.h"
#include "explorer/command.h"
#include "frontend/checks.h"

TWholeBox::TWholeBox(QWidget* parent) : TTypedField(parent) {}

void TWholeBox::ShowValue(int64_t value) {
  Edited_ = false;
  setValue(static_cast<int>(value));
}

// Text that is no whole number in Qt's range, such as "12.5", reads as the value already held.
// When textFromValue is asked for that value, the two agree and the refused text stays in place.
int TWholeBox::valueFromText(const QString& text) const {
  bool ok = false;
  const int v = text.trimmed().toInt(&ok);
  return ok && v >= minimum() && v <= maximum() ? v : value();
}

QString TWholeBox::textFromValue(int v) const {
  return KeepsText(v, valueFromText(lineEdit()->text())) ? lineEdit()->text() : QString::number(v);
}

int TWholeBox::Stepped(int from, int steps) const {
  // Computed in 64 bits so that a large step cannot overflow int before the clamp; stepBy then
  // applies the narrower bounds.
  return static_cast<int>(std::clamp<int64_t>(int64_t{from} + int64_t{steps} * singleStep(), minimum(), maximum()));
}

TDecimalBox::TDecimalBox(QWidget* parent, int32_t places) : TTypedField(parent), Places_(places) {
  // Decimals far beyond the grid's, so that Qt rounds nothing typed; the text shows the grid's.
  setDecimals(12);
}

void TDecimalBox::ShowValue(long double value) {
  Edited_ = false;
  setValue(static_cast<double>(value));
  lineEdit()->setText(textFromValue(this->value()));  // the same value a field of other decimals showed
}

double TDecimalBox::valueFromText(const QString& text) const {
  bool ok = false;
  const double v = text.trimmed().toDouble(&ok);
  return ok && std::isfinite(v) && v >= minimum() && v <= maximum() ? v : value();
}

QString TDecimalBox::textFromValue(double v) const {
  return KeepsText(v, valueFromText(lineEdit()->text())) ? lineEdit()->text() : QString::number(v, 'f', Places_);
}

double TDecimalBox::Stepped(double from, int steps) const {
  // On the grid: the value in units of its last place, stepped.
  const double unit = std::pow(10.0, -Places_);
  // With one place and a step of 0.1, a step up from a typed 1.26 gives 1.36, or 13.6 units, which
  // rounds to 14 and so to 1.4.
  return std::round((from + steps * singleStep()) / unit) * unit;
}

void ShowFieldError(QWidget* field, QLabel* label, const std::string& error) {
  const bool invalid = !error.empty();
  // Qt does not re-evaluate a style sheet's property rules when a property changes, so the style
  // is taken off and put on again, only when the mark changes.
  if (field->property("invalid").toBool() != invalid) {
    field->setProperty("invalid", invalid);
    field->style()->unpolish(field);
    field->style()->polish(field);
  }
  label->setText(QString::fromStdString(error));
  label->setVisible(invalid);
}

std::string OptionValueError(const char* option, const std::string& text, int32_t lastTick) {
  const TCommandSpec& spec = ExplorerSpec();
  TArguments parsed;
  // Option and text form one argument, so that spaces or a leading dash in the text stay part of
  // the value.
  TOutcome failure = Parse(spec, {"--" + std::string(option) + "=" + text}, parsed);
  if (!failure) failure = CheckOptions(spec, parsed, {option}, lastTick);
  if (!failure) return "";
  // The window has no help to point to.
  std::string message = failure->Message;
  const size_t hint = message.rfind(" (see ");
  if (hint != std::string::npos) message.erase(hint);
  return message;
}

bool SameRun(const TTimelineRun& a, const TTimelineRun& b) {
  bool same = a.Length == b.Length && a.Seed == b.Seed && a.Ticks == b.Ticks && a.Detectors == b.Detectors &&
              a.LengthChanges.size() == b.LengthChanges.size();
  // Lists of unequal size have already made `same` false, which keeps the index within b's list.
  for (size_t i = 0; same && i < a.LengthChanges.size(); ++i)
    same = a.LengthChanges[i].Tick == b.LengthChanges[i].Tick && a.LengthChanges[i].Length == b.LengthChanges[i].Length;
  for (const TScenarioParameter& p : ScenarioParameters)
    same = same && (p.Whole() ? a.Scenario.*p.WholeField == b.Scenario.*p.WholeField
                              : a.Scenario.*p.DecimalField == b.Scenario.*p.DecimalField);
  same = same && a.Criterion.MinGapM == b.Criterion.MinGapM && a.Criterion.MinTimeGapS == b.Criterion.MinTimeGapS;
  return same && SameEnergy(a.Scenario, b.Scenario);
}

std::string RunWords(const TTimelineRun& run) {
  // The words of the companion's line between "run" and "--picture", each option with its value;
  // the length and the seed left out where they are the defaults.
  std::istringstream line(CommandLineFor(run, 0, "-"));
  std::vector<std::string> words;
  for (std::string word; line >> word;) words.push_back(word);
  const TTimelineRun defaults;
  std::string text;
  // Skips the first two words and takes the rest in pairs, which relies on each option having one
  // value without spaces.
  for (size_t i = 2; i + 1 < words.size(); i += 2) {
    if (words[i] == "--picture") break;
    if (words[i] == "--length" && run.Length == defaults.Length) continue;
    if (words[i] == "--seed" && run.Seed == defaults.Seed) continue;
    text += (text.empty() ? "" : " ") + words[i] + " " + words[i + 1];
  }
  return text;
}
