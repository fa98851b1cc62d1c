#pragma once
// Where a result came from: the program and its version, the command line as given, the
// scenario with its grids as written, the horizon and the criterion. The front end that
// makes a result fills it in; the JSON outputs end with it and the figures carry it in their
// metadata, so that a file found later says what made it.
#include <cstdint>
#include <string>
#include <vector>

#include "analysis/run.h"
#include "kinematics/scenario.h"

struct TProvenance {
  std::string Program;                   // "traincmp-cli", or the Python module; empty: none kept
  std::string Version;                   // the program's version
  std::vector<std::string> CommandLine;  // the program first, then every argument as given
  TScenario Scenario;                    // the scenario set (the grid's base)
  std::vector<std::string> Sweeps;       // as given: "slow_mps=2:5:0.5"
  std::string Lengths, Spacings;         // as given, or empty for the default
  int32_t Ticks = 0;
  TCriterion Criterion;
};

// The provenance of the results this process is making now (module-level, as the sweep's
// hooks are): set by the command line and the Python module before they write.
extern TProvenance Provenance;

// The object on one line: {"program": ..., "version": ..., "command_line": [...] or null,
// "scenario": {...}, "sweeps": [...], "lengths": ... or null, "spacings": ... or null,
// "ticks": T, "criterion": {"min_gap_m": G, "min_time_gap_s": S}}.
std::string ProvenanceJson(const TProvenance& provenance);
