#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

// Times the client's work and its baseline over the same bytes in one benchmark, alternating
// the two within every iteration so that drift of the machine hits both alike. Reports the
// medians and their ratio (client / baseline) as counters and in the closing summary.
namespace corvane::bench {

struct Sizes {
  bool smoke = false;
};

const Sizes& CurrentSizes();

class Paired {
 public:
  // group: the summary table the row goes to. target: the largest acceptable ratio, or 0 when
  // the ratio is only reported.
  Paired(benchmark::State& state, std::string group, std::string name, double target);

  // Runs client() and baseline() once each; the client's time is the iteration's time.
  template <class Client, class Baseline>
  void Measure(Client&& client, Baseline&& baseline) {
    bool clientFirst = (clientSeconds_.size() % 2) == 0;
    if (clientFirst) {
      clientSeconds_.push_back(Time(client));
      baselineSeconds_.push_back(Time(baseline));
    } else {
      baselineSeconds_.push_back(Time(baseline));
      clientSeconds_.push_back(Time(client));
    }
    state_.SetIterationTime(clientSeconds_.back());
  }

  // Sets the counters and records the summary row; call after the loop.
  void Finish();

 private:
  template <class F>
  static double Time(F& f) {
    auto start = std::chrono::steady_clock::now();
    f();
    auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(end - start).count();
  }

  benchmark::State& state_;
  std::string group_;
  std::string name_;
  double target_;
  std::vector<double> clientSeconds_;
  std::vector<double> baselineSeconds_;
};

// Records a ratio measured some other way (peak memory over the reply's size, say) for the
// closing summary; target as for Paired.
void RecordRatio(const std::string& group, const std::string& name, const std::string& client,
                 const std::string& baseline, double ratio, double target);
// Records a figure that is not a ratio for the closing summary.
void RecordFigure(const std::string& group, const std::string& name, const std::string& figure,
                  const std::string& target, bool met);

// The line after which the summary tables follow in the output; bench/run.sh looks for it.
inline constexpr const char* kSummaryMarker = "==== summary ====";

// Parses --smoke, runs the registered benchmarks and prints the summary table. Returns the
// process's exit code.
int RunBenchmarks(int argc, char** argv, void (*registerAll)(const Sizes&));

}  // namespace corvane::bench
