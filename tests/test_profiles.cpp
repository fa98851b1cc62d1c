// The speed-profile tables: checkpoints of every profile, the entries that must stay
// zero, and that a rebuild reproduces every bit.
#include <QTest>

#include <cstring>
#include <memory>

#include "kinematics/profiles.h"
#include "tables_copy.h"

namespace {

enum TTable { Gap9, Gap8, Gap1, Gap300, Slow, Rise, RiseFromSlow, Brake, Split };

const long double* TableOf(int table) {
  switch (table) {
    case Gap9: return GapProfile[9];
    case Gap8: return GapProfile[8];
    case Gap1: return GapProfile[1];
    case Gap300: return GapProfile[300];
    case Slow: return SlowProfile;
    case Rise: return RiseProfile;
    case RiseFromSlow: return RiseFromSlowProfile;
    case Brake: return BrakeProfile;
    default: return SplitAllowance;
  }
}

// Extended values compared on their 10 significant bytes (the rest is padding).
bool SameBits(const long double* a, const long double* b, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (std::memcmp(&a[i], &b[i], 10) != 0) return false;
  return true;
}

}  // namespace

class TestProfiles : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { BuildProfiles(); }

  void entriesMatchCheckpoints_data();
  void entriesMatchCheckpoints();
  void boundariesAndEndSteps();
  void gapRowsOfTheLanes();
  void unwrittenEntriesStayZero();
  void rebuildIsBitIdentical();
  void builtTablesAreKept();
  void rowsAreBuiltForTheConstantsInForce();
  void forgottenTablesAreBuiltAgain();
};

void TestProfiles::entriesMatchCheckpoints_data() {
  QTest::addColumn<int>("table");
  QTest::addColumn<int>("index");
  QTest::addColumn<double>("expected");
  QTest::addColumn<double>("tolerance");
  struct { const char* name; int table, index; double expected, tolerance; } rows[] = {
      {"gap9 1", Gap9, 1, 0.0002, 1e-12},       {"gap9 99", Gap9, 99, 0.99, 1e-12},
      {"gap9 107", Gap9, 107, 1.15, 1e-12},     {"gap9 108", Gap9, 108, 1.17, 1e-12},
      {"gap9 207", Gap9, 207, 2.16, 1e-12},     {"gap9 208", Gap9, 208, 2.16, 1e-12},
      {"gap9 209", Gap9, 209, 2.16, 1e-12},     {"gap9 415", Gap9, 415, 0.0002, 1e-12},
      {"gap9 416", Gap9, 416, 0.0, 0.0},        {"gap9 5000", Gap9, 5000, 0.0, 0.0},
      {"gap9 6", Gap9, 6, 0.0042, 1e-12},       {"gap8 199", Gap8, 199, 2.0, 1e-12},
      {"gap8 201", Gap8, 201, 2.0, 1e-12},      {"gap1 120", Gap1, 120, 2.0, 1e-12},
      {"gap1 122", Gap1, 122, 2.0, 1e-12},      {"gap300 916", Gap300, 916, 16.34, 1e-12},
      {"gap300 918", Gap300, 918, 16.34, 1e-12},
      {"slow 1", Slow, 1, 7.9998, 1e-12},       {"slow 99", Slow, 99, 7.01, 1e-12},
      {"slow 224", Slow, 224, 4.51, 1e-12},     {"slow 324", Slow, 324, 3.5, 1e-15},
      {"slow 325", Slow, 325, 3.5, 1e-15},      {"slow 3000", Slow, 3000, 3.5, 1e-15},
      {"slow 3001", Slow, 3001, 0.0, 0.0},
      {"rise 1", Rise, 1, 8.0002, 1e-12},       {"rise 99", Rise, 99, 8.99, 1e-12},
      {"rise 649", Rise, 649, 19.99, 1e-12},    {"rise 650", Rise, 650, 20.03, 1e-12},
      {"rise 701", Rise, 701, 20.7948, 1e-12},  {"rise 2822", Rise, 2822, 42.0148, 1e-12},
      {"rise 2872", Rise, 2872, 42.2598, 1e-12}, {"rise 2873", Rise, 2873, 42.2596, 1e-12},
      {"rise 4999", Rise, 4999, 42.2596, 1e-12}, {"rise 5000", Rise, 5000, 0.0, 0.0},
      {"riseFromSlow 1", RiseFromSlow, 1, 3.5002, 1e-12},
      {"riseFromSlow 99", RiseFromSlow, 99, 4.49, 1e-12},
      {"riseFromSlow 874", RiseFromSlow, 874, 19.99, 1e-12},
      {"riseFromSlow 875", RiseFromSlow, 875, 20.03, 1e-12},
      {"riseFromSlow 926", RiseFromSlow, 926, 20.7948, 1e-12},
      {"riseFromSlow 3047", RiseFromSlow, 3047, 42.0148, 1e-12},
      {"riseFromSlow 3097", RiseFromSlow, 3097, 42.2598, 1e-12},
      {"riseFromSlow 3098", RiseFromSlow, 3098, 42.2596, 1e-12},
      {"riseFromSlow 5000", RiseFromSlow, 5000, 0.0, 0.0},
      {"brake 1", Brake, 1, 41.9998, 1e-12},    {"brake 99", Brake, 99, 41.01, 1e-12},
      {"brake 1699", Brake, 1699, 9.01, 1e-12}, {"brake 1800", Brake, 1800, 8.0, 1e-15},
      {"brake 1801", Brake, 1801, 8.0002, 1e-12}, {"brake 4999", Brake, 4999, 8.0002, 1e-12},
      {"brake 5000", Brake, 5000, 0.0, 0.0},
      {"split 0", Split, 0, 0.0, 0.0},          {"split 1", Split, 1, 2.0, 0.0},
      {"split 2", Split, 2, 3.6794, 1e-4},      {"split 10", Split, 10, 7.8836, 1e-4},
      {"split 12", Split, 12, 8.5534, 1e-4},
  };
  for (const auto& r : rows) QTest::newRow(r.name) << r.table << r.index << r.expected << r.tolerance;
}

void TestProfiles::entriesMatchCheckpoints() {
  QFETCH(int, table);
  QFETCH(int, index);
  QFETCH(double, expected);
  QFETCH(double, tolerance);
  const long double value = TableOf(table)[index];
  if (tolerance == 0.0)
    QCOMPARE(static_cast<double>(value), expected);
  else
    QVERIFY2(std::fabs(value - static_cast<long double>(expected)) <= tolerance,
             qPrintable(QString("got %1").arg(static_cast<double>(value), 0, 'g', 17)));
}

void TestProfiles::boundariesAndEndSteps() {
  QCOMPARE(SlowEndStep, 325);
  QCOMPARE(RiseEndStep, 2873);
  QCOMPARE(RiseFromSlowEndStep, 3098);
  // The step that sets a boundary also applies the next phase.
  QVERIFY(std::fabs((RiseProfile[650] - RiseProfile[649]) - 0.04L) < 1e-12L);
  QVERIFY(std::fabs((RiseProfile[701] - RiseProfile[700]) - 0.0198L) < 1e-12L);
  QVERIFY(std::fabs((RiseProfile[2822] - RiseProfile[2821]) - 0.02L) < 1e-12L);
  QVERIFY(RiseProfile[2873] < RiseProfile[2872]);
  // Just above 3.5 and just below 8 by the integration's own rounding.
  QVERIFY(SlowProfile[324] > 3.5L && SlowProfile[324] - 3.5L < 1e-17L);
  QVERIFY(BrakeProfile[1800] < 8.0L && 8.0L - BrakeProfile[1800] < 1e-15L);
  for (int j = 1801; j < 5000; ++j) QVERIFY(BrakeProfile[j] != 8.0L);
  QVERIFY(RiseEndStep + 1 <= 4999 && RiseProfile[RiseEndStep] == RiseProfile[4999]);
}

void TestProfiles::gapRowsOfTheLanes() {
  const int32_t h[] = {108, 168, 215, 254, 289, 321, 350, 377, 403};
  const int32_t steps[] = {416, 536, 630, 708, 778, 842, 900, 954, 1006};
  const double peak[] = {2.16, 3.36, 4.30, 5.08, 5.78, 6.42, 7.00, 7.54, 8.06};
  for (int i = 0; i < 9; ++i) {
    const int row = 9 * (i + 1);
    QCOMPARE(GapSteps[row], steps[i]);
    QCOMPARE(GapSteps[row], 2 * (100 + h[i]));
    const long double* e = GapProfile[row];
    const int top = 100 + h[i];
    QVERIFY(std::fabs(e[top - 1] - static_cast<long double>(peak[i])) < 1e-12L);
    QCOMPARE(e[top], e[top - 1]);
    QCOMPARE(e[top + 1], e[top - 1]);
    QVERIFY(e[steps[i] - 1] > 0.0L);
    QCOMPARE(e[steps[i]], 0.0L);
    // The falling half mirrors the rising one exactly.
    for (int j = top + 1; j < steps[i]; ++j) QCOMPARE(e[j], e[2 * top - j]);
  }
  QCOMPARE(GapSteps[8], 400);
  QCOMPARE(GapSteps[1], 242);
  QCOMPARE(GapSteps[300], 1834);
}

void TestProfiles::unwrittenEntriesStayZero() {
  QCOMPARE(GapSteps[0], 0);
  for (int j = 0; j <= ProfileSteps; ++j) QCOMPARE(GapProfile[0][j], 0.0L);
  for (int r = 0; r <= GapRows; ++r) QCOMPARE(GapProfile[r][0], 0.0L);
  QCOMPARE(SlowProfile[0], 0.0L);
  QCOMPARE(RiseProfile[0], 0.0L);
  QCOMPARE(RiseFromSlowProfile[0], 0.0L);
  QCOMPARE(BrakeProfile[0], 0.0L);
  for (int j = 3001; j <= ProfileSteps; ++j) QCOMPARE(SlowProfile[j], 0.0L);
}

void TestProfiles::rebuildIsBitIdentical() {
  auto first = std::make_unique<TTablesCopy>();
  CopyTables(*first);
  // Disturb entries that a build writes (a peak, a zero tail, a mirrored entry), then
  // rebuild twice, as two repaints of the window do.
  GapProfile[81][502] = -1.0L;
  GapProfile[9][3000] = 7.0L;
  GapProfile[300][1000] = 1.0L;
  RiseProfile[700] = -1.0L;
  SlowEndStep = 0;
  BuildProfiles();
  BuildProfiles();
  auto second = std::make_unique<TTablesCopy>();
  CopyTables(*second);
  QVERIFY(SameBits(&first->gap[0][0], &second->gap[0][0], (GapRows + 1) * (ProfileSteps + 1)));
  QVERIFY(std::memcmp(first->gapSteps, second->gapSteps, sizeof first->gapSteps) == 0);
  QVERIFY(SameBits(first->slow, second->slow, ProfileSteps + 1));
  QVERIFY(SameBits(first->rise, second->rise, ProfileSteps + 1));
  QVERIFY(SameBits(first->riseFromSlow, second->riseFromSlow, ProfileSteps + 1));
  QVERIFY(SameBits(first->brake, second->brake, ProfileSteps + 1));
  QVERIFY(SameBits(first->split, second->split, SplitSizes + 1));
  QVERIFY(std::memcmp(first->ends, second->ends, sizeof first->ends) == 0);
}

// Asking for tables that are built builds nothing and changes no bit.
void TestProfiles::builtTablesAreKept() {
  BuildProfiles();
  auto before = std::make_unique<TTablesCopy>();
  CopyTables(*before);
  const uint32_t builds = ProfileBuilds;
  EnsureProfiles();
  EnsureProfiles();
  for (int32_t row = 0; row <= GapRows; ++row) EnsureGapRow(row);
  QCOMPARE(ProfileBuilds, builds);
  auto after = std::make_unique<TTablesCopy>();
  CopyTables(*after);
  QVERIFY(std::memcmp(before.get(), after.get(), sizeof(TTablesCopy)) == 0);
}

// A table built for other manoeuvre constants is built again, a row of the gap table on its
// own as it is asked for, each with the bits the whole build gives it.
void TestProfiles::rowsAreBuiltForTheConstantsInForce() {
  BuildProfiles();
  auto full = std::make_unique<TTablesCopy>();
  CopyTables(*full);
  MaxAccel = 3;
  EnsureGapRow(81);
  QVERIFY(!SameBits(GapProfile[81], full->gap[81], ProfileSteps + 1));
  QVERIFY(GapSteps[81] != full->gapSteps[81]);
  QVERIFY(SameBits(GapProfile[72], full->gap[72], ProfileSteps + 1));  // not asked for: as it was
  SetManoeuvreConstants();
  uint32_t builds = ProfileBuilds;
  EnsureGapRow(81);
  QCOMPARE(ProfileBuilds, builds + 1);
  EnsureGapRow(81);
  QCOMPARE(ProfileBuilds, builds + 1);
  QVERIFY(SameBits(GapProfile[81], full->gap[81], ProfileSteps + 1));
  QCOMPARE(GapSteps[81], full->gapSteps[81]);
  // Everything else counts as built for the other constants, and is built again.
  builds = ProfileBuilds;
  EnsureProfiles();
  QVERIFY(ProfileBuilds > builds);
  auto again = std::make_unique<TTablesCopy>();
  CopyTables(*again);
  QVERIFY(std::memcmp(full.get(), again.get(), sizeof(TTablesCopy)) == 0);
}

// Tables forgotten (a copy of a process forked while they were being built, entries half
// written) are built again when next asked for, every bit as a whole build gives it.
void TestProfiles::forgottenTablesAreBuiltAgain() {
  BuildProfiles();
  auto full = std::make_unique<TTablesCopy>();
  CopyTables(*full);
  GapProfile[81][502] = -1.0L;
  GapProfile[9][3000] = 7.0L;
  SlowProfile[700] = -1.0L;
  RiseFromSlowProfile[10] = -1.0L;
  BrakeProfile[20] = -1.0L;
  SplitAllowance[3] = -1.0L;
  const uint32_t builds = ProfileBuilds;
  ForgetProfiles();
  QVERIFY(ProfileBuilds != builds);  // whatever is formed from the tables is formed again
  EnsureProfiles();
  auto again = std::make_unique<TTablesCopy>();
  CopyTables(*again);
  QVERIFY(std::memcmp(full.get(), again.get(), sizeof(TTablesCopy)) == 0);
}

QTEST_APPLESS_MAIN(TestProfiles)
#include "test_profiles.moc"
