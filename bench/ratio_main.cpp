// main() of the benchmark programs: runs the registered benchmarks, then prints one line per comparison,
// "NAME: RATIO", our speed over the reference's. Benchmarks pair up by name: "NAME/ours" and "NAME/reference".
// On a loaded machine run with --benchmark_repetitions=N --benchmark_enable_random_interleaving=true: the two
// sides' repetitions then alternate in time and each side's median is compared. A program can ask for that
// itself (bench/interleaved.h).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench/interleaved.h"

namespace {

// Repetitions a program asked for; 0: none.
int& requested_repetitions() {
  static int repetitions = 0;
  return repetitions;
}

bool has_flag(int argc, char** argv, const char* flag) {
  const std::size_t n = std::strlen(flag);
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], flag, n) == 0 && (argv[i][n] == '=' || argv[i][n] == '\0')) return true;
  }
  return false;
}

// The command line with the program's own defaults added where it does not say otherwise.
std::vector<char*> with_program_defaults(int argc, char** argv, std::vector<std::string>& storage) {
  std::vector<char*> args(argv, argv + argc);
  if (const int repetitions = requested_repetitions()) {
    if (!has_flag(argc, argv, "--benchmark_repetitions")) {
      storage.push_back("--benchmark_repetitions=" + std::to_string(repetitions));
    }
    if (!has_flag(argc, argv, "--benchmark_enable_random_interleaving")) {
      storage.emplace_back("--benchmark_enable_random_interleaving=true");
    }
    if (!has_flag(argc, argv, "--benchmark_display_aggregates_only")) {
      storage.emplace_back("--benchmark_display_aggregates_only=true");
    }
  }
  for (auto& s : storage) args.push_back(s.data());
  args.push_back(nullptr);
  return args;
}

class ratio_reporter : public benchmark::ConsoleReporter {
 public:
  // Plain text: the ratio lines are read by scripts.
  ratio_reporter() : ConsoleReporter(OO_None) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& run : runs) {
      if (run.error_occurred || run.iterations == 0) continue;
      // With --benchmark_repetitions the median of the repetitions stands for the side (the other aggregates are
      // not times); it is reported after the single runs and replaces the last of them.
      const bool aggregate = run.run_type == Run::RT_Aggregate;
      if (aggregate && run.aggregate_name != "median") continue;
      std::string name = run.run_name.str();
      // UseRealTime() and friends append their own segments after the side.
      for (const char* suffix : {"/real_time", "/manual_time"}) {
        const std::string tail = suffix;
        if (name.size() > tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0) {
          name.resize(name.size() - tail.size());
        }
      }
      const auto slash = name.rfind('/');
      if (slash == std::string::npos) continue;
      const std::string base = name.substr(0, slash);
      const std::string side = name.substr(slash + 1);
      const double per_iteration = run.GetAdjustedRealTime();
      if (side == "ours") ours_[base] = per_iteration;
      if (side == "reference") reference_[base] = per_iteration;
    }
  }

  void print_ratios() const {
    for (const auto& [name, ours] : ours_) {
      auto it = reference_.find(name);
      if (it == reference_.end() || ours <= 0) continue;
      std::printf("%s: %.2f\n", name.c_str(), it->second / ours);
    }
  }

 private:
  std::map<std::string, double> ours_;
  std::map<std::string, double> reference_;
};

}  // namespace

bool plx::bench::interleave_repetitions(int repetitions) {
  requested_repetitions() = repetitions;
  return true;
}

int main(int argc, char** argv) {
  std::vector<std::string> storage;
  std::vector<char*> args = with_program_defaults(argc, argv, storage);
  int count = static_cast<int>(args.size()) - 1;
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  ratio_reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::fflush(stdout);
  reporter.print_ratios();
  benchmark::Shutdown();
  return 0;
}
