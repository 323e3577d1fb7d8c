// Fetches one large value in a fresh process and prints what it cost in resident memory, in
// KiB, and the reply's length in bytes: "<resident before> <peak after> <reply bytes>".
//   peak_memory PORT cpp   through CorvaneClient::ExecuteCommand
//   peak_memory PORT c     through NativeExecuteCommand
// Run by wire_bench against a fast peer whose every reply is the value, so that only the
// client's memory is counted here.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "bench/proc_status.h"
#include "client/corvane_client.h"
#include "corvane.h"

using corvane::bench::StatusKiB;

namespace {

// The reply's length, while the reply is still held; 0 when there was none.
std::size_t FetchThroughClient(int port, long long& peakKiB) {
  corvane::CorvaneClient client("127.0.0.1", port);
  const std::string reply = client.ExecuteCommand("GET", {"big"});
  peakKiB = StatusKiB("VmHWM");
  client.Dispose();
  return reply.size();
}

std::size_t FetchThroughEntryPoint(int port, long long& peakKiB) {
  ClientHandle handle = CreateClient("127.0.0.1", port);
  if (handle == nullptr) return 0;
  char* reply = NativeExecuteCommand(handle, "GET", "big");
  peakKiB = StatusKiB("VmHWM");
  const std::size_t size = reply == nullptr ? 0 : std::strlen(reply);
  NativeFreeString(reply);
  DestroyClient(handle);
  return size;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || (std::strcmp(argv[2], "cpp") != 0 && std::strcmp(argv[2], "c") != 0)) {
    std::fprintf(stderr, "usage: peak_memory PORT cpp|c\n");
    return 2;
  }
  const int port = std::atoi(argv[1]);
  const bool throughClient = std::strcmp(argv[2], "cpp") == 0;
  try {
    const long long before = StatusKiB("VmRSS");
    long long peak = 0;
    const std::size_t size =
        throughClient ? FetchThroughClient(port, peak) : FetchThroughEntryPoint(port, peak);
    if (size == 0) {
      std::fprintf(stderr, "peak_memory: no reply\n");
      return 1;
    }
    std::printf("%lld %lld %zu\n", before, peak, size);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "peak_memory: %s\n", e.what());
    return 1;
  }
}
