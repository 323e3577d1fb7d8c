// The client end to end on loopback, each figure paired in the same run with a raw loop
// (bench/raw_loop.h) over the identical bytes: sequential SETs through ExecuteCommand, a million
// pipelined SETs through the C entry points, a GET of a 32 MiB value, the peak memory of a
// 200 MiB reply and the resident memory of 1,000 idle clients. Against the fast peer
// (bench/fast_peer.h) the figures show the client's own cost; against the test server they show
// the realistic case.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/fast_peer.h"
#include "bench/paired.h"
#include "bench/raw_loop.h"
#include "client/corvane_client.h"
#include "corvane.h"
#include "tests/support/test_server_process.h"

namespace corvane::bench {
namespace {

constexpr std::size_t kMiB = 1 << 20;
constexpr std::size_t kBatch = 1000;

const std::string kFastGroup = "Against the fast peer: the client's own cost";
const std::string kMemoryGroup = "Memory";
const std::string kTestServerGroup = "Against the test server: the realistic case";

std::uint16_t TestServerPort() {
  static testing::TestServerProcess server;
  return server.Port();
}

std::string MiB(std::size_t bytes) {
  return std::to_string(bytes / kMiB) + " MiB";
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

// Runs a program of this build in a process of its own and reads count numbers from its output;
// false when it fails or prints fewer.
bool RunAndRead(const std::string& command, long long* values, int count) {
  FILE* out = ::popen(command.c_str(), "r");
  if (out == nullptr) return false;
  int read = 0;
  while (read < count && std::fscanf(out, "%lld", &values[read]) == 1) ++read;
  return ::pclose(out) == 0 && read == count;
}

void Sequential(benchmark::State& state, const std::string& group, std::uint16_t port,
                const SetCommands& commands, double target) {
  CorvaneClient client("127.0.0.1", port);
  RawLoop raw(port);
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
  // Short rounds, many of them: round trips are at the mercy of the machine's other work, and
  // the two sides should meet it alike.
  Paired pair(state, group,
              "sequential SET, " + std::to_string(state.max_iterations) + " rounds of " +
                  std::to_string(commands.keys.size()) +
                  ", ExecuteCommand, vs the raw loop one line at a time",
              target);
  for (auto _ : state) pair.Measure(viaClient, viaRaw);
  pair.Finish();
  client.Dispose();
}

// The pipelined SETs against two raw loops: one that sends the batches prebuilt, and one that
// builds each line from the same key and value C strings (strlen and memcpy), as the entry
// points must.
void Pipelined(benchmark::State& state, const std::string& group, std::uint16_t port,
               const SetCommands& commands, double targetVsBuilding) {
  std::vector<std::string> batches;
  std::size_t longestLine = 0;
  for (std::size_t i = 0; i < commands.lines.size(); ++i) {
    if (i % kBatch == 0) batches.emplace_back();
    batches.back().append(commands.lines[i]);
    longestLine = std::max(longestLine, commands.lines[i].size());
  }

  ClientHandle handle = CreateClient("127.0.0.1", port);
  if (handle == nullptr) {
    state.SkipWithError("CreateClient failed");
    return;
  }
  NativeSetPipelineMode(handle, 1);
  NativeSetBatchSize(handle, static_cast<std::int32_t>(kBatch));
  RawLoop raw(port);
  auto viaClient = [&] {
    for (std::size_t i = 0; i < commands.keys.size(); ++i) {
      benchmark::DoNotOptimize(
          NativeStringSet(handle, commands.keys[i].c_str(), commands.values[i].c_str()));
    }
    NativeFreeString(NativeFlushPipeline(handle));
  };
  auto viaRawPrebuilt = [&] {
    for (const std::string& batch : batches) {
      raw.Write(batch);
      raw.ReadLines(kBatch);
    }
  };
  std::unique_ptr<char[]> built(new char[longestLine * kBatch]);
  auto viaRawBuilding = [&] {
    const std::size_t count = commands.keys.size();
    for (std::size_t first = 0; first < count; first += kBatch) {
      const std::size_t last = std::min(first + kBatch, count);
      char* out = built.get();
      for (std::size_t i = first; i < last; ++i) {
        const char* key = commands.keys[i].c_str();
        const char* value = commands.values[i].c_str();
        const std::size_t keyLength = std::strlen(key);
        const std::size_t valueLength = std::strlen(value);
        std::memcpy(out, "SET ", 4);
        std::memcpy(out + 4, key, keyLength);
        out += 4 + keyLength;
        *out++ = ' ';
        std::memcpy(out, value, valueLength);
        out += valueLength;
        std::memcpy(out, "\r\n", 2);
        out += 2;
      }
      raw.Write(std::string_view(built.get(), static_cast<std::size_t>(out - built.get())));
      raw.ReadLines(last - first);
    }
  };
  viaClient();
  const std::string name = "pipelined SET x" + std::to_string(commands.keys.size()) +
                           ", C entry points, batches of 1000";
  Paired vsBuilding(state, group, name + ", vs the raw loop building each line", targetVsBuilding);
  Paired vsPrebuilt(state, group, name + ", vs the raw loop sending prebuilt batches", 0);
  for (auto _ : state) {
    vsBuilding.Measure(viaClient, viaRawBuilding);
    vsPrebuilt.Measure(viaClient, viaRawPrebuilt);
  }
  vsBuilding.Finish();
  vsPrebuilt.Finish();
  DestroyClient(handle);
}

// GET of one large value through NativeExecuteCommand and through ExecuteCommand, each against
// the least a raw loop must do to keep the value: receive it straight into one block of the
// announced size when the reply is a bulk string (the fast peer's), or append each read to one
// string when its length is not announced (the test server answers with a simple string).
void LargeReply(benchmark::State& state, const std::string& group, std::uint16_t port,
                std::size_t size, bool bulk, double targetC, double targetClient) {
  CorvaneClient client("127.0.0.1", port);
  ClientHandle handle = CreateClient("127.0.0.1", port);
  if (handle == nullptr) {
    state.SkipWithError("CreateClient failed");
    return;
  }
  RawLoop raw(port);
  if (!bulk) client.ExecuteCommand("SET", {"big", std::string(size, 'v')});

  std::size_t lastLength = 0;
  auto viaC = [&] {
    char* reply = NativeExecuteCommand(handle, "GET", "big");
    lastLength = reply == nullptr ? 0 : std::strlen(reply);
    NativeFreeString(reply);
  };
  auto viaClient = [&] {
    std::string reply = client.ExecuteCommand("GET", {"big"});
    lastLength = reply.size();
    benchmark::DoNotOptimize(reply);
  };
  auto viaRaw = [&] {
    raw.Write("GET big\r\n");
    if (bulk) {
      std::size_t blockSize = 0;
      std::unique_ptr<char[]> block = raw.ReceiveBulk(blockSize);
      benchmark::DoNotOptimize(block.get());
    } else {
      std::string kept;
      raw.ReadLinesKeeping(1, kept);
      benchmark::DoNotOptimize(kept);
    }
  };
  viaC();
  const bool cWhole = lastLength >= size;
  viaClient();
  if (!cWhole || lastLength < size) {
    state.SkipWithError("the reply is not the whole value");
    DestroyClient(handle);
    return;
  }

  const std::string name = "GET of a " + MiB(size) + " value";
  const std::string baseline =
      bulk ? ", vs the raw loop receiving into one block" : ", vs the raw loop keeping the reply";
  Paired pairC(state, group, name + ", NativeExecuteCommand" + baseline, targetC);
  Paired pairClient(state, group, name + ", ExecuteCommand" + baseline, targetClient);
  for (auto _ : state) {
    pairC.Measure(viaC, viaRaw);
    pairClient.Measure(viaClient, viaRaw);
  }
  pairC.Finish();
  pairClient.Finish();
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
  DestroyClient(handle);
  client.Dispose();
}

// Peak resident memory of one GET of a large value, each way in fresh processes
// (bench/peak_memory), over the reply's size. The peak moves from process to process (how a
// growing buffer's steps fall against the value's size depends on the first read), so the
// figure is the highest of a few.
void PeakMemory(benchmark::State& state, std::size_t size, bool illFormed, int processes) {
  const std::string reply = FastPeer::BulkReply(size, illFormed);
  FastPeer peer(reply);
  struct Way {
    const char* mode;
    const char* name;
    double target;
  };
  static constexpr Way kWays[] = {{"cpp", "ExecuteCommand", 1.10},
                                  {"c", "NativeExecuteCommand", 2.10}};
  for (auto _ : state) {
    for (const Way& way : kWays) {
      const std::string command = std::string("'") + CORVANE_PEAK_MEMORY_PATH + "' " +
                                  std::to_string(peer.Port()) + " " + way.mode;
      double highest = 0, lowest = 0;  // growth in MiB
      for (int i = 0; i < processes; ++i) {
        long long figures[3] = {};  // resident before, peak, reply length
        if (!RunAndRead(command, figures, 3)) {
          state.SkipWithError("peak_memory failed");
          return;
        }
        const double grown = static_cast<double>(figures[1] - figures[0]) / 1024;
        highest = i == 0 ? grown : std::max(highest, grown);
        lowest = i == 0 ? grown : std::min(lowest, grown);
      }
      const double ratio = highest * static_cast<double>(kMiB) / static_cast<double>(reply.size());
      state.counters[std::string(way.mode) + "_ratio"] = ratio;
      char client[96];
      std::snprintf(client, sizeof client, "%.1f MiB above the start (highest of %d; lowest %.1f)",
                    highest, processes, lowest);
      RecordRatio(kMemoryGroup,
                  "peak memory, GET of a " + MiB(size) + " value" +
                      (illFormed ? " with one ill-formed byte" : "") + ", " + way.name +
                      ", vs the reply's size",
                  client, MiB(reply.size()), ratio, way.target);
    }
  }
}

// Runs bench/idle_clients in a process of its own, so that nothing of this one is counted.
void IdleClients(benchmark::State& state, int count) {
  const std::string command = std::string("'") + CORVANE_IDLE_CLIENTS_PATH + "' " +
                              std::to_string(TestServerPort()) + " " + std::to_string(count);
  for (auto _ : state) {
    long long figures[2] = {};  // resident before the clients, peak with them, in KiB
    if (!RunAndRead(command, figures, 2)) {
      state.SkipWithError("idle_clients failed");
      return;
    }
    const double beforeMiB = static_cast<double>(figures[0]) / 1024;
    const double peakMiB = static_cast<double>(figures[1]) / 1024;
    state.counters["peak_rss_MiB"] = peakMiB;
    state.counters["before_MiB"] = beforeMiB;
    char figure[96];
    std::snprintf(figure, sizeof figure, "%.1f MiB peak (%.1f MiB before the clients)", peakMiB,
                  beforeMiB);
    RecordFigure(kMemoryGroup,
                 "resident memory, " + std::to_string(count) +
                     " idle clients (CreateClient), peak of the process (VmHWM)",
                 figure, "< 100 MiB", figures[1] < 100 * 1024);
  }
}

void RegisterAll(const Sizes& sizes) {
  static const SetCommands sequential = MakeSetCommands(sizes.smoke ? 100 : 1000);
  static const SetCommands pipelined = MakeSetCommands(sizes.smoke ? 10000 : 1000000);
  static const std::size_t largeSize = sizes.smoke ? kMiB : 32 * kMiB;
  static const std::size_t peakSize = sizes.smoke ? 8 * kMiB : 200 * kMiB;
  // One peer per reply, living as long as the run; the large ones only while they are needed.
  static FastPeer okPeer(FastPeer::OkReply());

  auto add = [&](const std::string& name, auto function, int full) {
    benchmark::RegisterBenchmark(name.c_str(), function)
        ->UseManualTime()
        ->Iterations(Repetitions(sizes, full));
  };
  add(
      "Fast/Pipelined/SET",
      [](benchmark::State& s) { Pipelined(s, kFastGroup, okPeer.Port(), pipelined, 1.20); }, 15);
  add(
      "Fast/LargeReply/GET",
      [](benchmark::State& s) {
        FastPeer bulkPeer(FastPeer::BulkReply(largeSize));
        LargeReply(s, kFastGroup, bulkPeer.Port(), largeSize, true, 1.25, 1.15);
      },
      21);
  add(
      "Fast/Sequential/SET",
      [](benchmark::State& s) { Sequential(s, kFastGroup, okPeer.Port(), sequential, 1.05); }, 50);
  for (bool illFormed : {false, true}) {
    benchmark::RegisterBenchmark(illFormed ? "PeakMemory/IllFormed" : "PeakMemory/WellFormed",
                                 PeakMemory, peakSize, illFormed, Repetitions(sizes, 5))
        ->Iterations(1);
  }
  benchmark::RegisterBenchmark("IdleClients", IdleClients, sizes.smoke ? 100 : 1000)->Iterations(1);
  add(
      "TestServer/Sequential/SET",
      // No target: each connection has a thread of its own in the test server, and where the
      // scheduler puts the client's and the baseline's threads moves the ratio from run to run.
      [](benchmark::State& s) { Sequential(s, kTestServerGroup, TestServerPort(), sequential, 0); },
      50);
  add(
      "TestServer/Pipelined/SET",
      [](benchmark::State& s) { Pipelined(s, kTestServerGroup, TestServerPort(), pipelined, 0); },
      9);
  add(
      "TestServer/LargeReply/GET",
      [](benchmark::State& s) {
        LargeReply(s, kTestServerGroup, TestServerPort(), largeSize, false, 0, 0);
      },
      11);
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
