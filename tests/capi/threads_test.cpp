// The C interface from many threads at once: each thread with its own clients, threads that
// create and destroy handles in a loop, and threads that probe ended handles meanwhile.
#include <corvane.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/test_server_process.h"

namespace {

constexpr int kWorkers = 8;
constexpr int kClientsPerWorker = 6;
constexpr int kChurners = 4;
constexpr int kChurnRounds = 40;
constexpr int kProbers = 2;

std::string TakeText(char* text) {
  std::string copy = text == nullptr ? "(null)" : text;
  NativeFreeString(text);
  return copy;
}

// Sets, reads and lists its own keys; every result released on another thread.
void Work(std::uint16_t port, int worker, std::atomic<int>& failures) {
  for (int round = 0; round < kClientsPerWorker; ++round) {
    ClientHandle h = CreateClient("127.0.0.1", port);
    if (h == nullptr) {
      ++failures;
      continue;
    }
    const std::string key =
        std::string("w").append(std::to_string(worker)).append(":").append(std::to_string(round));
    if (NativeStringSet(h, key.c_str(), "v") != 1) ++failures;
    if (TakeText(NativeStringGet(h, key.c_str())) != "v") ++failures;
    if (NativeListRightPush(h, ("L" + key).c_str(), "x") != 1) ++failures;
    NativeStringList list = NativeListRange(h, ("L" + key).c_str(), 0, -1);
    if (list.Count != 1) ++failures;
    std::thread([list] { NativeFreeStringList(list); }).join();
    DestroyClient(h);
  }
}

// Creates and destroys, publishing each ended value for the probers.
void Churn(std::uint16_t port, std::atomic<std::uintptr_t>& ended, std::atomic<int>& failures) {
  for (int round = 0; round < kChurnRounds; ++round) {
    ClientHandle h = CreateClient("127.0.0.1", port);
    if (h == nullptr || NativeGetBatchSize(h) != 1000) ++failures;
    DestroyClient(h);
    if (NativeGetBatchSize(h) != 0) ++failures;
    ended.store(reinterpret_cast<std::uintptr_t>(h));
  }
}

// Ended and never-issued values must miss, whatever the other threads do.
void Probe(const std::atomic<std::uintptr_t>& ended, const std::atomic<bool>& done,
           std::atomic<int>& failures) {
  std::uintptr_t invented = 1u << 30;
  while (!done.load()) {
    for (std::uintptr_t value : {ended.load(), invented++}) {
      auto h = reinterpret_cast<ClientHandle>(value);
      if (value == 0) continue;
      if (NativeGetBatchSize(h) != 0 || NativeStringGet(h, "k") != nullptr) ++failures;
    }
    std::this_thread::yield();
  }
}

TEST(CapiThreads, ManyClientsOnManyThreads) {
  corvane::testing::TestServerProcess server;
  ASSERT_NE(server.Port(), 0);
  std::atomic<int> failures{0};
  std::atomic<std::uintptr_t> ended{0};
  std::atomic<bool> done{false};

  std::vector<std::thread> probers;
  for (int i = 0; i < kProbers; ++i) {
    probers.emplace_back(Probe, std::cref(ended), std::cref(done), std::ref(failures));
  }
  std::vector<std::thread> threads;
  for (int i = 0; i < kWorkers; ++i) {
    threads.emplace_back(Work, server.Port(), i, std::ref(failures));
  }
  for (int i = 0; i < kChurners; ++i) {
    threads.emplace_back(Churn, server.Port(), std::ref(ended), std::ref(failures));
  }
  for (auto& t : threads) t.join();
  done = true;
  for (auto& t : probers) t.join();
  EXPECT_EQ(failures.load(), 0);
}

// Room for this many more open files in this process and the server it starts; false when the
// limit cannot be raised so far.
bool RoomForFiles(rlim_t count) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
  const rlim_t wanted = count + 256;
  if (limit.rlim_cur >= wanted) return true;
  if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < wanted) return false;
  limit.rlim_cur = wanted;
  return setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

// More than a thousand live handles, made, ended and made anew on several threads at once: each
// names its own client (told apart by its batch size, with no traffic), an ended one names none
// even once its place is given to a new client.
TEST(CapiThreads, ManyLiveHandlesEachNameTheirOwnClient) {
  constexpr int kThreads = 8;
  constexpr int kPerThread = 140;
  if (!RoomForFiles(kThreads * kPerThread)) GTEST_SKIP() << "too few open files allowed";
  corvane::testing::TestServerProcess server;
  ASSERT_NE(server.Port(), 0);
  std::atomic<int> failures{0};
  auto check = [&](ClientHandle h, std::int32_t expected) {
    if (NativeGetBatchSize(h) != expected) ++failures;
  };
  auto create = [&](std::int32_t batchSize) {
    ClientHandle h = CreateClient("127.0.0.1", server.Port());
    if (h == nullptr || NativeSetBatchSize(h, batchSize) != 1) ++failures;
    // Now and then a round trip waits until the server has taken up the connections made so
    // far: a full accept queue drops connection attempts, which are retried only after 1 s.
    if (batchSize % 8 == 0) TakeText(NativeExecuteCommand(h, "PING", nullptr));
    return h;
  };
  auto run = [&](int thread) {
    const int base = thread * kPerThread;  // batch sizes of this thread's clients: base + 1...
    std::vector<ClientHandle> first, renewed, ended;
    for (int i = 0; i < kPerThread; ++i) first.push_back(create(base + 1 + i));
    for (int i = 0; i < kPerThread; ++i) check(first[i], base + 1 + i);
    // Every other one ends, and as many new ones take places that any thread freed.
    for (int i = 0; i < kPerThread; i += 2) {
      DestroyClient(first[i]);
      ended.push_back(first[i]);
    }
    for (int i = 0; i < kPerThread / 2; ++i) renewed.push_back(create(5000 + base + i));
    for (ClientHandle h : ended) check(h, 0);
    for (int i = 1; i < kPerThread; i += 2) check(first[i], base + 1 + i);
    for (int i = 0; i < kPerThread / 2; ++i) check(renewed[i], 5000 + base + i);
    for (int i = 1; i < kPerThread; i += 2) DestroyClient(first[i]);
    for (ClientHandle h : renewed) DestroyClient(h);
    for (ClientHandle h : first) check(h, 0);
    for (ClientHandle h : renewed) check(h, 0);
  };
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) threads.emplace_back(run, i);
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
}

// A handle has no thread of its own: made on one, used on a second, ended on a third.
TEST(CapiThreads, HandleMovesBetweenThreads) {
  corvane::testing::TestServerProcess server;
  ASSERT_NE(server.Port(), 0);
  ClientHandle h = nullptr;
  std::thread([&] { h = CreateClient("127.0.0.1", server.Port()); }).join();
  ASSERT_NE(h, nullptr);
  std::string value;
  std::thread([&] {
    NativeStringSet(h, "k", "moved");
    value = TakeText(NativeStringGet(h, "k"));
  }).join();
  EXPECT_EQ(value, "moved");
  std::thread([&] { DestroyClient(h); }).join();
  EXPECT_EQ(NativeGetBatchSize(h), 0);
}

}  // namespace
