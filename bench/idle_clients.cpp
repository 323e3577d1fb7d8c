// Makes N clients through CreateClient and leaves them idle, then prints the process's resident
// memory before them and its peak with them, in KiB: "<before> <peak>". Run by wire_bench in a
// process of its own.
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/proc_status.h"
#include "corvane.h"

using corvane::bench::StatusKiB;

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: idle_clients PORT COUNT\n");
    return 2;
  }
  const int port = std::atoi(argv[1]);
  const int count = std::atoi(argv[2]);
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0) {
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
  }

  std::vector<ClientHandle> clients;
  clients.reserve(static_cast<std::size_t>(count));
  const long long before = StatusKiB("VmRSS");
  for (int i = 0; i < count; ++i) {
    ClientHandle handle = CreateClient("127.0.0.1", port);
    if (handle == nullptr) {
      std::fprintf(stderr, "CreateClient failed after %d clients\n", i);
      return 1;
    }
    clients.push_back(handle);
  }
  const long long peak = StatusKiB("VmHWM");
  for (ClientHandle handle : clients) DestroyClient(handle);
  std::printf("%lld %lld\n", before, peak);
  return 0;
}
