// main() of the benchmark programs: runs the registered benchmarks, then prints one line per comparison,
// "NAME: RATIO", our speed over the reference's. Benchmarks pair up by name: "NAME/ours" and "NAME/reference".
// A benchmark with a side "NAME/fair" (a reference that does the same durable work as ours) is compared with
// that one in "NAME: RATIO", and with its plain reference, kept for information, in "NAME_vs_copy: RATIO".
// On a loaded machine run with --benchmark_repetitions=N --benchmark_enable_random_interleaving=true: the two
// sides' repetitions then alternate in time and each side's median is compared. A program can ask for that
// itself (bench/support/interleaved.h).
//
// --plx_require_comparisons (the smoke runs of the test configuration): the program ends 1 unless at least one
// comparison was made and every benchmark that ran ended without error and met its other side, so that a side
// that breaks, fails or no longer runs fails the run. Without it the program ends 0 whatever ran, as bench/run
// expects of a filter that leaves a program nothing to run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "bench/support/interleaved.h"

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
      if (run.error_occurred) failures_.push_back(run.benchmark_name() + ": " + run.error_message);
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
      if (side == "fair") fair_[base] = per_iteration;
    }
  }

  void print_ratios() const {
    for (const auto& [name, ours] : ours_) {
      if (ours <= 0) continue;
      const auto reference = reference_.find(name);
      const auto fair = fair_.find(name);
      if (fair != fair_.end()) {
        std::printf("%s: %.2f\n", name.c_str(), fair->second / ours);
        if (reference != reference_.end()) std::printf("%s_vs_copy: %.2f\n", name.c_str(), reference->second / ours);
      } else if (reference != reference_.end()) {
        std::printf("%s: %.2f\n", name.c_str(), reference->second / ours);
      }
    }
  }

  // Why the run does not count as a whole set of comparisons (the checks of --plx_require_comparisons);
  // empty when it does.
  std::vector<std::string> incomplete() const {
    std::vector<std::string> why = failures_;
    std::set<std::string> compared;
    for (const auto& [name, time] : ours_) {
      if (reference_.count(name) || fair_.count(name)) {
        compared.insert(name);
      } else {
        why.push_back(name + ": ours ran without its reference");
      }
    }
    for (const auto& [name, time] : reference_) {
      if (!ours_.count(name)) why.push_back(name + ": the reference ran without ours");
    }
    for (const auto& [name, time] : fair_) {
      if (!ours_.count(name)) why.push_back(name + ": the fair side ran without ours");
    }
    if (compared.empty()) why.emplace_back("no comparison was made");
    return why;
  }

 private:
  std::map<std::string, double> ours_;
  std::map<std::string, double> reference_;
  std::map<std::string, double> fair_;
  std::vector<std::string> failures_;
};

// Takes the program's own flag out of the command line, which the library would refuse; true when it was there.
bool take_flag(int& argc, char** argv, const char* flag) {
  bool found = false;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], flag) == 0) {
      found = true;
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  argv[argc] = nullptr;
  return found;
}

}  // namespace

bool plx::bench::interleave_repetitions(int repetitions) {
  requested_repetitions() = repetitions;
  return true;
}

int main(int argc, char** argv) {
  const bool require_comparisons = take_flag(argc, argv, "--plx_require_comparisons");
  std::vector<std::string> storage;
  std::vector<char*> args = with_program_defaults(argc, argv, storage);
  int count = static_cast<int>(args.size()) - 1;
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  ratio_reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::fflush(stdout);
  reporter.print_ratios();
  std::fflush(stdout);
  benchmark::Shutdown();
  if (require_comparisons) {
    const std::vector<std::string> why = reporter.incomplete();
    for (const std::string& line : why) std::fprintf(stderr, "incomplete: %s\n", line.c_str());
    if (!why.empty()) return 1;
  }
  return 0;
}
