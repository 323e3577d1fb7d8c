// N pipelined SETs through NativeStringSet that only join the queue, for counting instructions
// with callgrind (bench/callgrind.sh): CountedRound is the one function it counts.
//   queued_sets N     N below the largest batch, so that no call sends
// A first round of the same calls, flushed and not counted, leaves the queue its room, as in a
// long pipelined run; the counted round is flushed after QueueSets returns.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/fast_peer.h"
#include "corvane.h"

namespace {

constexpr int kLargestBatch = 10000;

__attribute__((noinline)) void QueueSets(ClientHandle handle, const char* const* keys,
                                         const char* const* values, int count) {
  for (int i = 0; i < count; ++i) NativeStringSet(handle, keys[i], values[i]);
}

}  // namespace

extern "C" __attribute__((noinline)) void CountedRound(ClientHandle handle, const char* const* keys,
                                                       const char* const* values, int count) {
  QueueSets(handle, keys, values, count);
}

int main(int argc, char** argv) {
  const int count = argc == 2 ? std::atoi(argv[1]) : 0;
  if (count <= 0 || count >= kLargestBatch) {
    std::fprintf(stderr, "usage: queued_sets N   (0 < N < %d)\n", kLargestBatch);
    return 2;
  }
  std::vector<std::string> keyTexts, valueTexts;
  std::vector<const char*> keys, values;
  for (int i = 0; i < count; ++i) {
    keyTexts.push_back("key:" + std::to_string(i));
    valueTexts.push_back("value-" + std::to_string(i));
  }
  for (int i = 0; i < count; ++i) {
    keys.push_back(keyTexts[i].c_str());
    values.push_back(valueTexts[i].c_str());
  }

  corvane::bench::FastPeer peer(corvane::bench::FastPeer::OkReply());
  ClientHandle handle = CreateClient("127.0.0.1", peer.Port());
  if (handle == nullptr) {
    std::fprintf(stderr, "queued_sets: CreateClient failed\n");
    return 1;
  }
  NativeSetPipelineMode(handle, 1);
  NativeSetBatchSize(handle, kLargestBatch);
  QueueSets(handle, keys.data(), values.data(), count);
  NativeFreeString(NativeFlushPipeline(handle));
  CountedRound(handle, keys.data(), values.data(), count);
  const int queued = NativeGetQueuedCommandCount(handle);
  NativeFreeString(NativeFlushPipeline(handle));
  DestroyClient(handle);
  if (queued != count) {
    std::fprintf(stderr, "queued_sets: %d of %d calls queued\n", queued, count);
    return 1;
  }
  return 0;
}
