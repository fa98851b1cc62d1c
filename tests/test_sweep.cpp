// The sweep's pool of worker processes: results in the order of the runs whatever order the
// workers finish in, a worker that dies named by the grid points it had, a cancelled sweep
// leaving no process behind, and the pool sized by the processors this process may use.
#include <QTest>

#include <csignal>
#include <new>
#include <string>
#include <vector>

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include "analysis/report.h"
#include "analysis/grid.h"
#include "analysis/sweep.h"

namespace {

// Short runs over a grid: `points` slow_mps values (2, 2.02, ...) times `lengths`.
TSweep Grid(int32_t points, std::vector<int32_t> lengths) {
  TSweep sweep;
  sweep.Ticks = 40;
  sweep.Lengths = lengths;
  std::string error;
  const std::string slow = "slow_mps=2:" + std::to_string(2 + 0.02 * (points - 1)).substr(0, 4) + ":0.02";
  if (!ScenarioGrid(sweep.Scenario, {slow}, sweep.Points, error)) qFatal("%s", error.c_str());
  if (static_cast<int32_t>(sweep.Points.size()) != points) qFatal("grid of %zu points", sweep.Points.size());
  return sweep;
}

// The CSV of the sweep's reports in the order they were handed over.
std::string CsvOf(const TSweep& sweep, bool& ok, std::string& failure) {
  const TSummaryCsv csv(sweep.Detectors, true);
  std::string text = csv.Header();
  ok = RunSweep(sweep, [&](const TRunReport& r) { text += csv.Rows(r); }, failure);
  return text;
}

// Whether this process has no child left, running or unreaped.
bool NoChildren() { return waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD; }

}  // namespace

class TestSweep : public QObject {
  Q_OBJECT

 private slots:
  void cleanup() { SweepHooks = TSweepHooks(); }

  // 300 runs on 3 workers, 100 each of about 6 KB: many pipes' worth. The first run is held
  // back, so that every other result arrives before it and waits for it.
  void resultsComeInTheOrderOfTheRuns() {
    const TSweep sweep = Grid(30, {1, 4, 5, 6, 7, 8, 9, 10, 2, 3});
    std::string failure;
    bool ok = false;
    SweepHooks.Workers = 1;
    const std::string here = CsvOf(sweep, ok, failure);
    QVERIFY2(ok, failure.c_str());
    SweepHooks.Workers = 3;
    SweepHooks.BeforeRun = [](int32_t run) {
      if (run == 0) usleep(300000);
    };
    std::vector<int32_t> counts;
    SweepHooks.Progress = [&](int32_t done, int32_t all) {
      QCOMPARE(all, 300);
      counts.push_back(done);
    };
    const std::string pooled = CsvOf(sweep, ok, failure);
    QVERIFY2(ok, failure.c_str());
    QCOMPARE(std::count(pooled.begin(), pooled.end(), '\n'), 601);
    QVERIFY(pooled == here);
    QCOMPARE(counts.size(), size_t{300});
    for (size_t i = 0; i < counts.size(); ++i) QCOMPARE(counts[i], static_cast<int32_t>(i + 1));
    QVERIFY(NoChildren());
  }

  // A part of the runs (a shard) comes out as the same rows of the whole.
  void aShardIsItsPartOfTheWhole() {
    TSweep sweep = Grid(12, {3, 9});
    std::string failure;
    bool ok = false;
    SweepHooks.Workers = 4;
    const std::string whole = CsvOf(sweep, ok, failure);
    QVERIFY(ok);
    std::string joined;
    sweep.Shards = 5;
    for (sweep.Shard = 1; sweep.Shard <= 5; ++sweep.Shard) {
      const std::string part = CsvOf(sweep, ok, failure);
      QVERIFY(ok);
      joined += sweep.Shard == 1 ? part : part.substr(part.find('\n') + 1);
    }
    QVERIFY(joined == whole);
  }

  void aWorkerThatDiesIsNamedByItsRun_data() {
    QTest::addColumn<bool>("outOfMemory");
    QTest::addColumn<QString>("cause");
    QTest::newRow("killed") << false << "killed by signal 9 (Killed)";
    QTest::newRow("out of memory") << true << "out of memory";
  }
  // The worker that dies, or runs out of memory, fails the sweep, named by the point and
  // length of its run and by its cause, and the others are ended.
  void aWorkerThatDiesIsNamedByItsRun() {
    QFETCH(bool, outOfMemory);
    QFETCH(QString, cause);
    const TSweep sweep = Grid(40, {4, 9});
    SweepHooks.Workers = 3;
    SweepHooks.BeforeRun = [outOfMemory](int32_t run) {
      if (run != 37) return;
      if (outOfMemory) throw std::bad_alloc();
      raise(SIGKILL);
    };
    std::string failure;
    bool ok = true;
    CsvOf(sweep, ok, failure);
    QVERIFY(!ok);
    QCOMPARE(QString::fromStdString(failure), "the worker process for slow_mps 2.36, train length 9 failed: " + cause);
    QVERIFY(NoChildren());
  }

  void runsInShort_data() {
    QTest::addColumn<std::vector<int32_t>>("runs");
    QTest::addColumn<QString>("text");
    // Grid: slow_mps 2, 2.5, 3, 3.5 (slowest) by spacing_px 14, 16; lengths 4, 9, 10.
    // Run = (slow * 2 + spacing) * 3 + length.
    QTest::newRow("one run") << std::vector<int32_t>{0} << "spacing_px 14, slow_mps 2.0, train length 4";
    QTest::newRow("two lengths") << std::vector<int32_t>{3, 5} << "spacing_px 16, slow_mps 2.0, train lengths 4 and 10";
    QTest::newRow("both spacings") << std::vector<int32_t>{0, 4, 1, 3} << "spacing_px 14 and 16, slow_mps 2.0, train lengths 4 and 9";
    QTest::newRow("a range of values") << std::vector<int32_t>{0, 7, 12, 19, 6, 1, 13, 18}
                                       << "spacing_px 14, slow_mps 2.0 to 3.5, train lengths 4 and 9";
    QTest::newRow("values apart") << std::vector<int32_t>{1, 13, 19, 20, 2, 14}
                                  << "spacing_px 14, slow_mps 2.0, 3.0 and 3.5, train lengths 9 and 10";
    QTest::newRow("every length") << std::vector<int32_t>{21, 22, 23} << "spacing_px 16, slow_mps 3.5, train lengths 4 to 10";
    QTest::newRow("every length of two points") << std::vector<int32_t>{0, 1, 2, 3, 4, 5}
                                                << "spacing_px 14 and 16, slow_mps 2.0, train lengths 4 to 10";
    // Runs that are not every combination of their values name each point with its own
    // lengths: "spacing_px 14 and 16, train lengths 4 and 9" would name runs not among them.
    QTest::newRow("lengths apart") << std::vector<int32_t>{0, 4}
                                   << "spacing_px 14, slow_mps 2.0, train length 4; spacing_px 16, slow_mps 2.0, train length 9";
    QTest::newRow("points apart") << std::vector<int32_t>{0, 1, 2, 9, 10, 11}
                                  << "spacing_px 14, slow_mps 2.0, train lengths 4 to 10; spacing_px 16, slow_mps 2.5, train lengths 4 to 10";
    QTest::newRow("two points at one length") << std::vector<int32_t>{2, 8} << "spacing_px 14, slow_mps 2.0 and 2.5, train length 10";
  }
  // A failed worker's runs in short: each swept parameter's values and the lengths.
  void runsInShort() {
    QFETCH(std::vector<int32_t>, runs);
    QFETCH(QString, text);
    TSweep sweep;
    sweep.Lengths = {4, 9, 10};
    std::string error;
    QVERIFY(ScenarioGrid(sweep.Scenario, {"slow_mps=2:3.5:0.5", "spacing_px=14,16"}, sweep.Points, error));
    QCOMPARE(QString::fromStdString(RunsText(sweep, runs)), text);
  }

  void cancelEndsTheWorkers_data() {
    QTest::addColumn<int32_t>("workers");
    QTest::newRow("in worker processes") << 3;
    QTest::newRow("in this process") << 1;
  }
  // Cancelled once the first run is in: the sweep stops there, no worker left running.
  void cancelEndsTheWorkers() {
    QFETCH(int32_t, workers);
    const TSweep sweep = Grid(100, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    SweepHooks.Workers = workers;
    int32_t done = 0;
    SweepHooks.Progress = [&](int32_t d, int32_t) { done = d; };
    SweepHooks.Cancelled = [&] { return done > 0; };
    std::string failure;
    bool ok = true;
    CsvOf(sweep, ok, failure);
    QVERIFY(!ok);
    QCOMPARE(QString::fromStdString(failure), QString("cancelled"));
    QVERIFY2(done >= 1 && done < 1000, std::to_string(done).c_str());
    QVERIFY(NoChildren());
  }

  // taskset's mask, not the processors online, sizes the pool.
  void thePoolIsTheAffinityMask() {
    cpu_set_t all;
    QCOMPARE(sched_getaffinity(0, sizeof all, &all), 0);
    QCOMPARE(UsableProcessors(), CPU_COUNT(&all));
    int first = 0;
    while (!CPU_ISSET(first, &all)) ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    QCOMPARE(sched_setaffinity(0, sizeof one, &one), 0);
    const int32_t usable = UsableProcessors();
    sched_setaffinity(0, sizeof all, &all);
    QCOMPARE(usable, 1);
  }
};

QTEST_MAIN(TestSweep)
#include "test_sweep.moc"
