// The client end to end against the test server on loopback, each figure paired in the same run
// with the raw loop (bench/raw_loop.h) writing the identical bytes and reading until as many
// replies have arrived: sequential SETs through ExecuteCommand, a million pipelined SETs through
// the C entry points, a GET of a 32 MiB value, and the resident memory of 1,000 idle clients.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/paired.h"
#include "bench/raw_loop.h"
#include "client/corvane_client.h"
#include "corvane.h"
#include "tests/support/test_server_process.h"

namespace corvane::bench {
namespace {

constexpr std::size_t kMiB = 1 << 20;

std::uint16_t ServerPort() {
  static testing::TestServerProcess server;
  return server.Port();
}

struct SetCommands {
  std::vector<std::string> keys;
  std::vector<std::string> values;
  std::vector<std::string> lines;  // "SET key value" CR LF, as the client encodes them
};

SetCommands MakeSetCommands(std::size_t count) {
  SetCommands c;
  for (std::size_t i = 0; i < count; ++i) {
    c.keys.push_back("key:" + std::to_string(i));
    c.values.push_back("value-" + std::to_string(i));
    c.lines.push_back("SET " + c.keys.back() + " " + c.values.back() + "\r\n");
  }
  return c;
}

// Iterations of each end-to-end pair: medians of a few full runs, or one small run.
int Repetitions(const Sizes& sizes, int full) {
  return sizes.smoke ? 1 : full;
}

void Sequential(benchmark::State& state, const SetCommands& commands) {
  CorvaneClient client("127.0.0.1", ServerPort());
  RawLoop raw(ServerPort());
  auto viaClient = [&] {
    for (std::size_t i = 0; i < commands.keys.size(); ++i) {
      benchmark::DoNotOptimize(
          client.ExecuteCommand("SET", {commands.keys[i], commands.values[i]}));
    }
  };
  auto viaRaw = [&] {
    for (const std::string& line : commands.lines) {
      raw.Write(line);
      raw.ReadLines(1);
    }
  };
  viaClient();  // the keys exist from here on, for both sides alike
  Paired pair(state, "sequential SET x" + std::to_string(commands.keys.size()) + ", ExecuteCommand",
              1.05);
  for (auto _ : state) pair.Measure(viaClient, viaRaw);
  pair.Finish();
  client.Dispose();
}

void Pipelined(benchmark::State& state, const SetCommands& commands) {
  constexpr std::size_t kBatch = 1000;
  std::vector<std::string> batches;
  for (std::size_t i = 0; i < commands.lines.size(); ++i) {
    if (i % kBatch == 0) batches.emplace_back();
    batches.back().append(commands.lines[i]);
  }

  ClientHandle handle = CreateClient("127.0.0.1", ServerPort());
  if (handle == nullptr) {
    state.SkipWithError("CreateClient failed");
    return;
  }
  NativeSetPipelineMode(handle, 1);
  NativeSetBatchSize(handle, static_cast<std::int32_t>(kBatch));
  RawLoop raw(ServerPort());
  auto viaClient = [&] {
    for (std::size_t i = 0; i < commands.keys.size(); ++i) {
      benchmark::DoNotOptimize(
          NativeStringSet(handle, commands.keys[i].c_str(), commands.values[i].c_str()));
    }
    NativeFreeString(NativeFlushPipeline(handle));
  };
  auto viaRaw = [&] {
    for (const std::string& batch : batches) {
      raw.Write(batch);
      raw.ReadLines(kBatch);
    }
  };
  viaClient();
  Paired pair(state,
              "pipelined SET x" + std::to_string(commands.keys.size()) +
                  ", C entry points, batches of 1000",
              1.10);
  for (auto _ : state) pair.Measure(viaClient, viaRaw);
  pair.Finish();
  DestroyClient(handle);
}

void LargeReply(benchmark::State& state, std::size_t size) {
  CorvaneClient client("127.0.0.1", ServerPort());
  RawLoop raw(ServerPort());
  client.ExecuteCommand("SET", {"big", std::string(size, 'v')});
  auto viaClient = [&] { benchmark::DoNotOptimize(client.ExecuteCommand("GET", {"big"})); };
  auto viaRaw = [&] {
    raw.Write("GET big\r\n");
    raw.ReadLines(1);
  };
  // The same loop, keeping what it reads as a caller that wants the reply must.
  auto viaRawKeeping = [&] {
    std::string kept;
    raw.Write("GET big\r\n");
    raw.ReadLinesKeeping(1, kept);
    benchmark::DoNotOptimize(kept);
  };
  viaClient();
  const std::string name = "GET of a " + std::to_string(size / kMiB) + " MiB value, ExecuteCommand";
  Paired pair(state, name, 1.10);
  Paired keeping(state, name + ", against a raw loop that keeps the reply", 1.10);
  for (auto _ : state) {
    keeping.Measure(viaClient, viaRawKeeping);
    pair.Measure(viaClient, viaRaw);
  }
  keeping.Finish();
  pair.Finish();
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
  client.Dispose();
}

// Runs bench/idle_clients in a process of its own, so that nothing of this one is counted.
void IdleClients(benchmark::State& state, int count) {
  std::string command = std::string("'") + CORVANE_IDLE_CLIENTS_PATH + "' " +
                        std::to_string(ServerPort()) + " " + std::to_string(count);
  for (auto _ : state) {
    FILE* out = ::popen(command.c_str(), "r");
    long long beforeKiB = 0, peakKiB = 0;
    bool read = out != nullptr && std::fscanf(out, "%lld %lld", &beforeKiB, &peakKiB) == 2;
    int status = out != nullptr ? ::pclose(out) : -1;
    if (!read || status != 0) {
      state.SkipWithError("idle_clients failed");
      return;
    }
    state.counters["peak_rss_MiB"] = static_cast<double>(peakKiB) / 1024;
    state.counters["before_MiB"] = static_cast<double>(beforeKiB) / 1024;
    char figure[96];
    std::snprintf(figure, sizeof figure, "%.1f MiB peak (%.1f MiB before the clients)",
                  static_cast<double>(peakKiB) / 1024, static_cast<double>(beforeKiB) / 1024);
    RecordFigure("resident memory, " + std::to_string(count) + " idle clients (CreateClient)",
                 figure, "< 100 MiB", peakKiB < 100 * 1024);
  }
}

void RegisterAll(const Sizes& sizes) {
  static const SetCommands sequential = MakeSetCommands(sizes.smoke ? 100 : 50000);
  static const SetCommands pipelined = MakeSetCommands(sizes.smoke ? 10000 : 1000000);
  const std::size_t largeSize = sizes.smoke ? kMiB : 32 * kMiB;

  benchmark::RegisterBenchmark("Sequential/SET", Sequential, sequential)
      ->UseManualTime()
      ->Iterations(Repetitions(sizes, 5));
  benchmark::RegisterBenchmark("Pipelined/SET", Pipelined, pipelined)
      ->UseManualTime()
      ->Iterations(Repetitions(sizes, 15));
  benchmark::RegisterBenchmark("LargeReply/GET", LargeReply, largeSize)
      ->UseManualTime()
      ->Iterations(Repetitions(sizes, 21));
  benchmark::RegisterBenchmark("IdleClients", IdleClients, sizes.smoke ? 100 : 1000)->Iterations(1);
}

// 1,000 clients and their server-side peers need more descriptors than a default soft limit.
void RaiseDescriptorLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
  }
}

}  // namespace
}  // namespace corvane::bench

int main(int argc, char** argv) {
  corvane::bench::RaiseDescriptorLimit();
  return corvane::bench::RunBenchmarks(argc, argv, corvane::bench::RegisterAll);
}
