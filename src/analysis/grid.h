#pragma once
// The grids of scenarios that sweeps make, each value read from its own text as the parameter
// table reads it (scenario.h).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "kinematics/scenario.h"

// The grid of scenarios of the sweeps, each "NAME=A:B[:STEP]" (A, A + STEP, ... up to B; STEP 1
// when not given) or "NAME=V1,V2,...", over `base`: every combination, the first sweep varying
// slowest. Each value is read from its own decimal text, as --set reads it, so a swept value has
// the bits of the same value set. False with `error` on a malformed sweep, a parameter swept
// twice, a value given twice, a value out of its range or off its grid (each message names the
// sweep), or a grid of more than MaxGridPoints. A range's STEP is at most B - A plus one unit of
// the last decimal place written (1:10:10 is 1 alone; 1:10:11 and 2:3:5 are refused), as the
// lists of whole numbers take it.
constexpr size_t MaxGridPoints = 10000;
// The most parts a grid is sharded into (--shard K/N).
constexpr int64_t MaxShards = 1000000;
bool ScenarioGrid(const TScenario& base, const std::vector<std::string>& sweeps, std::vector<TScenario>& grid,
                  std::string& error);
