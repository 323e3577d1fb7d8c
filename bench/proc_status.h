#pragma once

#include <fstream>
#include <string>

namespace corvane::bench {

// A "Name:   123 kB" line of /proc/self/status (VmRSS, VmHWM), in KiB; -1 when absent.
inline long long StatusKiB(const std::string& name) {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == name + ":") {
      long long kib = 0;
      status >> kib;
      return kib;
    }
    status.ignore(1 << 10, '\n');
  }
  return -1;
}

}  // namespace corvane::bench
