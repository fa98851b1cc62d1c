#pragma once
// What the colours and lines of the explorer mean: the picture's lanes and rows, its dots'
// colours by state (from the palette the passes draw with), the ring of the selected vehicle,
// and the diagram's line colours and marks.
#include <QWidget>
#include <vector>

#include "analysis/report.h"
#include "base/colors.h"

class QLabel;

class TLegend : public QWidget {
  Q_OBJECT
 public:
  explicit TLegend(QWidget* parent);
  // The lanes' rules as the run shown has them, and its dots.
  void SetRun(const TRunReport& report);
  // The text of the legend, for the tests.
  QString Text() const;

 private:
  QLabel* Lanes_[2];
  // The samples of dots, drawn as large as the run draws them.
  struct TDots {
    QLabel* Sample;
    std::vector<TColor> Colors;
    bool Ring;
  };
  std::vector<TDots> Dots_;
};
