#pragma once
// Runs of every train length 1..10 with the same ticks and seed.
#include <string>
#include <vector>

#include "cli/report.h"
#include "cli/run.h"

// The lanes are module-level state, so runs cannot share a process at the same time; the
// lengths are spread over one child process per processor, each returning its summaries
// through a pipe. Without fork (or when it fails) they run one after another here. A worker
// that crashes, fails or delivers less than its share fails the sweep: false, with `failure`
// saying which worker and why.
bool RunEveryLength(int32_t ticks, uint64_t seed, std::vector<TRunReport>& reports, std::string& failure);
