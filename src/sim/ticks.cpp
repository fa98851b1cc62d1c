#include "sim/ticks.h"

#include "sim/driver.h"
#include "sim/state.h"

void RunTicks(TTickSteps& steps, int32_t first, int32_t last) {
  // The loop keeps its own count: a run started from inside this one (RUN clicked while
  // messages are processed) leaves Tick at its own end, and this run resumes at its own.
  for (int32_t t = first; t <= last; ++t) {
    Tick = t;
    steps.Draw(t);
    steps.Show(t);
    steps.Wait(t);
    if (!steps.Messages(t)) break;
    steps.Erase(t);
    steps.BeforePasses(t);
    AdvanceTick(t);  // Tick = t again: an inner run may have left its own tick there
    steps.TrainNumbers(t);
    steps.AfterPasses(t);
  }
}
