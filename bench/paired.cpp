/*
 * Collects benchmark results as rows of ready-made text and prints them at the end as Markdown
 * tables. A run takes out its own flag, registers the benchmarks with the resulting sizes and lets
 * Google Benchmark run them. Each finished pair is reduced to two medians and their ratio, which
 * go into a table shared by the whole process. The summary reads that table, so it has to come
 * after the run.
 */
#include "bench/paired.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace corvane::bench {
namespace {

// Cells are formatted when recorded; an empty baseline, ratio or target prints as "-".
struct Row {
  std::string group;
  std::string name;
  std::string client;    // median, or the figure itself
  std::string baseline;  // median; empty for a plain figure
  std::string ratio;
  std::string target;
  bool met = true;
};

// Rows in the order in which the benchmarks first reported; a later report of the same row
// (Google Benchmark may call a benchmark again with more iterations) replaces it.
std::vector<Row>& Rows() {
  static std::vector<Row> rows;
  return rows;
}

void Record(Row row) {
  auto& rows = Rows();
  // Group and name together identify a row, so two benchmarks that share both would share one row.
  auto it = std::find_if(rows.begin(), rows.end(),
                         [&](const Row& r) { return r.group == row.group && r.name == row.name; });
  if (it == rows.end()) {
    rows.push_back(std::move(row));
  } else {
    *it = std::move(row);
  }
}

Sizes& MutableSizes() {
  static Sizes sizes;
  return sizes;
}

// Takes a copy, so sorting leaves the caller's order alone. For 1, 2, 4 and 10 it gives (2 + 4) /
// 2 = 3; no values give 0.
double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  std::size_t mid = values.size() / 2;
  return values.size() % 2 == 1 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// 0.0025 becomes "2.500 ms" and 0.00000125 becomes "1.25 us".
std::string FormatSeconds(double seconds) {
  char text[32];
  if (seconds >= 1) {
    std::snprintf(text, sizeof text, "%.3f s", seconds);
  } else if (seconds >= 1e-3) {
    std::snprintf(text, sizeof text, "%.3f ms", seconds * 1e3);
  } else {
    std::snprintf(text, sizeof text, "%.2f us", seconds * 1e6);
  }
  return text;
}

// One table per group, the groups in the order in which they first reported.
void PrintSummary() {
  const bool smoke = MutableSizes().smoke;
  std::printf("\n%s\n", kSummaryMarker);
  if (smoke) std::printf("\nSmoke run: small sizes, one iteration, not judged.\n");
  std::vector<std::string> groups;
  for (const Row& row : Rows()) {
    if (std::find(groups.begin(), groups.end(), row.group) == groups.end()) {
      groups.push_back(row.group);
    }
  }
  for (const std::string& group : groups) {
    std::printf("\n### %s\n\n", group.c_str());
    std::printf("| benchmark | client | baseline | ratio | target | met |\n");
    std::printf("|---|---|---|---|---|---|\n");
    // Goes through all rows again for each group, which brings a group's rows together even if
    // they were recorded between those of others.
    for (const Row& row : Rows()) {
      if (row.group != group) continue;
      std::printf("| %s | %s | %s | %s | %s | %s |\n", row.name.c_str(), row.client.c_str(),
                  row.baseline.empty() ? "-" : row.baseline.c_str(),
                  row.ratio.empty() ? "-" : row.ratio.c_str(),
                  row.target.empty() ? "-" : row.target.c_str(),
                  row.target.empty() || smoke ? "-" : (row.met ? "yes" : "**NO**"));
    }
  }
  std::fflush(stdout);
}

}  // namespace

const Sizes& CurrentSizes() {
  return MutableSizes();
}

Paired::Paired(benchmark::State& state, std::string group, std::string name, double target)
    : state_(state), group_(std::move(group)), name_(std::move(name)), target_(target) {
  // Sets room aside for the state's iteration limit before the timing loop starts.
  clientSeconds_.reserve(static_cast<std::size_t>(state.max_iterations));
  baselineSeconds_.reserve(static_cast<std::size_t>(state.max_iterations));
}

void Paired::Finish() {
  double client = Median(clientSeconds_);
  double baseline = Median(baselineSeconds_);
  // The ratio of the medians, not the median of per-iteration ratios. A baseline of 0 gives 0
  // instead of a division by zero.
  double ratio = baseline > 0 ? client / baseline : 0;
  state_.counters["client_s"] = client;
  state_.counters["baseline_s"] = baseline;
  state_.counters["ratio"] = ratio;
  RecordRatio(group_, name_, FormatSeconds(client), FormatSeconds(baseline), ratio, target_);
}

void RecordRatio(const std::string& group, const std::string& name, const std::string& client,
                 const std::string& baseline, double ratio, double target) {
  char ratioText[32];
  std::snprintf(ratioText, sizeof ratioText, "%.3f", ratio);
  Row row{group, name, client, baseline, ratioText, "", true};
  // A target of 0 or less means none: the cell stays empty and the row is not judged.
  if (target > 0) {
    char targetText[32];
    std::snprintf(targetText, sizeof targetText, "<= %.2f", target);
    row.target = targetText;
    // Compares the unrounded ratio, so 2.0004 prints as "2.000" and still misses a target of 2.
    row.met = ratio <= target;
  }
  Record(std::move(row));
}

// The figure takes the client column, and the caller has already judged it against its target
// text.
void RecordFigure(const std::string& group, const std::string& name, const std::string& figure,
                  const std::string& target, bool met) {
  Record(Row{group, name, figure, "", "", target, met});
}

int RunBenchmarks(int argc, char** argv, void (*registerAll)(const Sizes&)) {
  // Our own flag first; Google Benchmark rejects flags it does not know.
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--smoke") == 0) {
      MutableSizes().smoke = true;
    } else {
      args.push_back(argv[i]);
    }
  }
  // Counted before the null is added, which ends the array as argv itself ends.
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);

  // Must follow the flag loop, because the sizes passed on depend on whether --smoke was seen.
  registerAll(CurrentSizes());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PrintSummary();
  return 0;
}

}  // namespace corvane::bench
