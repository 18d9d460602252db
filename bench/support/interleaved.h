// Programs whose two sides must be measured in the same moments on a machine that other work loads: every
// benchmark of the program runs in several repetitions, the repetitions of all its benchmarks in random
// order, and each side's median counts (ratio_main.cpp). The table then shows each side's aggregates.
//
// Thread safety: called from a static initialiser of the program, before main.
#pragma once

namespace plx::bench {

// Asks for `repetitions` interleaved repetitions; the command line's own --benchmark_repetitions and
// --benchmark_enable_random_interleaving still win. Returns true, for a namespace-scope constant.
bool interleave_repetitions(int repetitions);

}  // namespace plx::bench
