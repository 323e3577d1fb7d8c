// The client's CPU work on its own, each paired with the cheapest loop over the same bytes:
// the reply scan against a memchr line count, UTF-8 decoding against memcpy, the UTF-8 check
// against one memchr pass, the array reader against a line count, building a batch's request
// lines against copying the finished batch, and queueing request lines against a loop that
// builds the same lines with memcpy.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "bench/paired.h"
#include "client/corvane_client.h"
#include "client/reply_scanner.h"
#include "client/request.h"
#include "client/text.h"

namespace corvane::bench {
namespace {

constexpr std::size_t kMiB = 1 << 20;
constexpr std::size_t kReadSize = CorvaneClient::kReceiveBufferSize;

// Runs the pair over bytes of the given size each iteration and reports the throughput.
template <class Client, class Baseline>
void RunPaired(benchmark::State& state, const char* name, double target, std::size_t bytes,
               Client client, Baseline baseline) {
  Paired pair(state, "Micro-benchmarks", name, target);
  for (auto _ : state) pair.Measure(client, baseline);
  pair.Finish();
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

// The floor for any pass that hands the bytes on: one memcpy into memory allocated beforehand.
class CopyBaseline {
 public:
  explicit CopyBaseline(std::string_view bytes) : bytes_(bytes), copy_(bytes.size()) {}
  void operator()() {
    std::memcpy(copy_.data(), bytes_.data(), bytes_.size());
    benchmark::DoNotOptimize(copy_.data());
    benchmark::ClobberMemory();
  }

 private:
  std::string_view bytes_;
  std::vector<char> copy_;
};

struct Replies {
  std::string bytes;
  std::uint64_t count = 0;
};

// The reply forms a batch brings back, cycled until the bytes reach size.
Replies SmallReplies(std::size_t size) {
  static const std::string_view kForms[] = {"+OK\r\n", ":1000\r\n", "$5\r\nhello\r\n",
                                            "-ERR no such key\r\n", "*2\r\n+a\r\n+b\r\n"};
  Replies r;
  r.bytes.reserve(size + 32);
  for (std::size_t i = 0; r.bytes.size() < size; ++i) {
    r.bytes.append(kForms[i % std::size(kForms)]);
    ++r.count;
  }
  return r;
}

// Simple strings of about 1 MiB each, the form in which the server answers GET.
Replies LargeReplies(std::size_t size) {
  Replies r;
  std::size_t each = std::min(size, kMiB);
  while (r.bytes.size() < size) {
    r.bytes.push_back('+');
    r.bytes.append(each, 'v');
    r.bytes.append("\r\n");
    ++r.count;
  }
  return r;
}

// Scans as the client does: the buffer grows by one read at a time and is fed whole each time.
bool ScanInReads(std::string_view all, std::uint64_t replies) {
  ReplyScanner scanner(replies);
  for (std::size_t n = std::min(kReadSize, all.size());; n = std::min(n + kReadSize, all.size())) {
    if (scanner.Feed(all.substr(0, n))) return true;
    if (n == all.size()) return false;
  }
}

std::size_t CountLineFeeds(std::string_view bytes) {
  std::size_t lines = 0;
  const char* p = bytes.data();
  const char* end = p + bytes.size();
  while (p < end) {
    const void* lf = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
    if (lf == nullptr) break;
    ++lines;
    p = static_cast<const char*>(lf) + 1;
  }
  return lines;
}

std::size_t CountLineFeedsInReads(std::string_view all) {
  std::size_t lines = 0;
  for (std::size_t at = 0; at < all.size(); at += kReadSize) {
    lines += CountLineFeeds(all.substr(at, kReadSize));
  }
  return lines;
}

void ReplyScan(benchmark::State& state, const char* name, const Replies& replies) {
  RunPaired(
      state, name, 2.0, replies.bytes.size(),
      [&] { benchmark::DoNotOptimize(ScanInReads(replies.bytes, replies.count)); },
      [&] { benchmark::DoNotOptimize(CountLineFeedsInReads(replies.bytes)); });
}

std::string AsciiText(std::size_t size) {
  static const std::string_view kWords = "the quick brown fox jumps over the lazy dog 0123456789\n";
  std::string text;
  while (text.size() < size) text.append(kWords);
  text.resize(size);
  return text;
}

// Latin with accents, Greek, CJK and characters beyond the BMP, with ASCII between them.
std::string MixedText(std::size_t size) {
  static const std::string_view kWords =
      "Gr\xC3\xBC\xC3\x9F"
      "e na\xC3\xAFve caf\xC3\xA9 \xCE\xB1\xCE\xB2\xCE\xB3 "
      "\xE6\x9D\xB1\xE4\xBA\xAC \xF0\x9F\x98\x80 plain ascii words ";
  std::string text;
  while (text.size() + kWords.size() <= size) text.append(kWords);
  text.append(size - text.size(), 'x');
  return text;
}

void Utf8Decode(benchmark::State& state, const char* name, double target, const std::string& text) {
  RunPaired(
      state, name, target, text.size(), [&] { benchmark::DoNotOptimize(text::DecodeUtf8(text)); },
      CopyBaseline(text));
}

// The least a check must do: read every byte once, here in one memchr for a byte not there.
void Utf8Check(benchmark::State& state, const std::string& text) {
  RunPaired(
      state, "UTF-8 check, 1 MiB of ASCII", 0, text.size(),
      [&] { benchmark::DoNotOptimize(text::IsWellFormedUtf8(text)); },
      [&] { benchmark::DoNotOptimize(std::memchr(text.data(), 0x80, text.size())); });
}

std::string ArrayReply(std::size_t elements, std::size_t elementSize) {
  std::string reply = "*";
  reply.append(std::to_string(elements)).append("\r\n");
  reply.reserve(reply.size() + elements * (elementSize + 3));
  for (std::size_t i = 0; i < elements; ++i) {
    std::string value = "element-" + std::to_string(i);
    value.resize(elementSize, '.');
    reply.push_back('+');
    reply.append(value);
    reply.append("\r\n");
  }
  return reply;
}

void ParseArray(benchmark::State& state, const std::string& reply) {
  RunPaired(
      state, "ParseArrayResponse, 50,000 elements in 1 MiB", 0, reply.size(),
      [&] { benchmark::DoNotOptimize(CorvaneClient::ParseArrayResponse(reply)); },
      [&] { benchmark::DoNotOptimize(CountLineFeeds(reply)); });
}

struct Command {
  std::string key;
  std::string value;
};

// SET commands as a caller issues them; every tenth value holds a blank and is quoted.
std::vector<Command> SetCommands(std::size_t count) {
  std::vector<Command> commands;
  for (std::size_t i = 0; i < count; ++i) {
    std::string value = (i % 10 == 0 ? "hello world " : "value-") + std::to_string(i);
    commands.push_back({"key:" + std::to_string(i), std::move(value)});
  }
  return commands;
}

// What a flush writes: each command's request line followed by CR LF.
std::string BuildBatch(const std::vector<Command>& commands) {
  std::string batch;
  for (const Command& c : commands) {
    std::string_view arguments[] = {c.key, c.value};
    std::string line;
    request::AppendRequestLine(line, "set", arguments);
    batch.append(line);
    batch.append("\r\n");
  }
  return batch;
}

void RequestBatch(benchmark::State& state, const std::vector<Command>& commands) {
  const std::string expected = BuildBatch(commands);
  RunPaired(
      state, "request lines of a 1000-line batch", 0, expected.size(),
      [&] { benchmark::DoNotOptimize(BuildBatch(commands)); }, CopyBaseline(expected));
}

// The queue's way: each line with its line end appended to one string that keeps its room.
void QueueLines(std::string& queue, const std::vector<Command>& commands) {
  queue.clear();
  for (const Command& c : commands) {
    std::string_view arguments[] = {c.key, c.value};
    request::AppendRequestLine(queue, "set", arguments, request::LineEnd::kWith);
  }
}

// The same bytes built by hand: memcpy of the pieces, quotes only where the value needs them,
// into room allocated beforehand.
class MemcpyLines {
 public:
  MemcpyLines(const std::vector<Command>& commands, std::size_t size)
      : commands_(commands), room_(size) {}
  void operator()() {
    char* p = room_.data();
    const auto put = [&p](std::string_view piece) {
      std::memcpy(p, piece.data(), piece.size());
      p += piece.size();
    };
    for (const Command& c : commands_) {
      put("SET ");
      put(c.key);
      const bool quoted = c.value.find(' ') != std::string::npos;
      put(quoted ? " \"" : " ");
      put(c.value);
      put(quoted ? "\"\r\n" : "\r\n");
    }
    benchmark::DoNotOptimize(room_.data());
    benchmark::ClobberMemory();
  }

 private:
  const std::vector<Command>& commands_;
  std::vector<char> room_;
};

void RequestQueue(benchmark::State& state, const std::vector<Command>& commands) {
  const std::string expected = BuildBatch(commands);
  std::string queue;
  QueueLines(queue, commands);
  if (queue != expected) state.SkipWithError("queued lines differ from the batch");
  RunPaired(
      state, "queueing a 1000-line batch", 0, expected.size(),
      [&] {
        QueueLines(queue, commands);
        benchmark::DoNotOptimize(queue.data());
      },
      MemcpyLines(commands, expected.size()));
}

void RegisterAll(const Sizes& sizes) {
  const std::size_t scanSize = sizes.smoke ? kMiB : 64 * kMiB;
  const std::size_t textSize = sizes.smoke ? 64 * 1024 : kMiB;
  const std::size_t elements = sizes.smoke ? 500 : 50000;
  const std::size_t batchLines = sizes.smoke ? 10 : 1000;

  // The inputs live as long as the process; the benchmarks only read them.
  static const Replies small = SmallReplies(scanSize);
  static const Replies large = LargeReplies(scanSize);
  static const std::string ascii = AsciiText(textSize);
  static const std::string mixed = MixedText(textSize);
  static const std::string array = ArrayReply(elements, 18);
  static const std::vector<Command> commands = SetCommands(batchLines);

  std::vector<benchmark::internal::Benchmark*> all = {
      benchmark::RegisterBenchmark("ReplyScan/small_replies", ReplyScan,
                                   "reply scan, 64 MiB of small replies", small),
      benchmark::RegisterBenchmark("ReplyScan/large_replies", ReplyScan,
                                   "reply scan, 64 MiB of 1 MiB replies", large),
      benchmark::RegisterBenchmark("Utf8Decode/ascii", Utf8Decode, "UTF-8 decoding, 1 MiB of ASCII",
                                   2.0, ascii),
      benchmark::RegisterBenchmark("Utf8Decode/mixed", Utf8Decode,
                                   "UTF-8 decoding, 1 MiB of mixed text", 0.0, mixed),
      benchmark::RegisterBenchmark("Utf8Check/ascii", Utf8Check, ascii),
      benchmark::RegisterBenchmark("ParseArrayResponse/50000", ParseArray, array),
      benchmark::RegisterBenchmark("RequestBatch/1000", RequestBatch, commands),
      benchmark::RegisterBenchmark("RequestQueue/1000", RequestQueue, commands),
  };
  for (auto* b : all) {
    b->UseManualTime()->Unit(benchmark::kMicrosecond);
    if (sizes.smoke) b->Iterations(1);
  }
}

}  // namespace
}  // namespace corvane::bench

int main(int argc, char** argv) {
  return corvane::bench::RunBenchmarks(argc, argv, corvane::bench::RegisterAll);
}
