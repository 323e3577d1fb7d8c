// Load through the C entry points: 64 threads, each with its own handle and its own keys, run
// 10,000 mixed operations against one test server and check every result against a model of
// what that thread wrote, so that a reply reaching the wrong caller, or a lost or torn reply,
// shows as a mismatch. Meant to run under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "corvane.h"
#include "tests/support/test_server_process.h"

namespace corvane {
namespace {

constexpr int kThreads = 64;
constexpr int kOperationsPerThread = 10000;
// Few keys per kind, so that commands keep meeting state left by earlier ones.
constexpr int kKeysPerKind = 4;

// Takes a text handed out by the library and releases it.
std::string Take(char* text) {
  // The copy has to come before the release. A null text reads as empty, which is also how the
  // model writes an absent value.
  std::string copy = text == nullptr ? std::string() : std::string(text);
  NativeFreeString(text);
  return copy;
}

std::vector<std::string> Take(NativeStringList list) {
  // Copies the items before the list is released; a count of 0 gives an empty vector.
  std::vector<std::string> items(list.Items, list.Items + list.Count);
  NativeFreeStringList(list);
  return items;
}

std::map<std::string, std::string> Take(NativeDictionary dictionary) {
  std::map<std::string, std::string> pairs;
  for (std::int32_t i = 0; i < dictionary.Count; ++i) {
    pairs[dictionary.Pairs[i].Key] = dictionary.Pairs[i].Value;
  }
  NativeFreeDictionary(dictionary);
  return pairs;
}

// One thread's session: its operations, its model of the server's state under its keys, and
// every mismatch it saw.
class Session {
 public:
  // The seed depends on the id alone, so a thread draws the same sequence on every run; id 2 seeds
  // with 15839.
  Session(int id, std::uint16_t port) : id_(id), random_(static_cast<unsigned>(id) * 7919u + 1) {
    handle_ = CreateClient("127.0.0.1", port);
  }

  // Check advances the count, not the loop, and a burst makes 11 checks, so a last step begun at
  // 9999 can end at 10010.
  void Run() {
    if (handle_ == nullptr) return Mismatch("CreateClient", "a handle", "none");
    while (operations_ < kOperationsPerThread) Step();
    DestroyClient(handle_);
  }

  const std::vector<std::string>& Mismatches() const { return mismatches_; }

 private:
  // Thread 5 gets keys such as "t5:s:2". The id keeps threads apart, and the kind keeps strings,
  // lists and hashes on separate keys, so no command meets a value of another type.
  std::string Key(const char* kind) {
    return std::string("t")
        .append(std::to_string(id_))
        .append(":")
        .append(kind)
        .append(":")
        .append(std::to_string(random_() % kKeysPerKind));
  }

  // Values that need quoting on the wire as well as plain ones, all naming their thread.
  std::string Value() {
    // Thread and operation number, as in "5#120", make each value distinct, so a stale or foreign
    // value cannot match by luck. A check follows each value, which moves the number on before the
    // next.
    std::string tag = std::to_string(id_) + "#" + std::to_string(operations_);
    switch (random_() % 5) {
      case 0:
        return "v" + tag;
      case 1:
        return "two words " + tag;
      case 2:
        return "quote\"and'apostrophe " + tag;
      case 3:
        return "back\\slash\t" + tag;
      default:
        return "caf\xC3\xA9 \xE6\x9D\xB1 " + tag;
    }
  }

  // Both values must deduce the same T, hence the int{} around some results at the calls. The
  // count rises before the comparison, so the number in a message includes the failing check.
  template <class T>
  void Check(const char* what, const T& expected, const T& actual) {
    ++operations_;
    if (!(expected == actual))
      Mismatch(what, ::testing::PrintToString(expected), ::testing::PrintToString(actual));
  }

  void Mismatch(const char* what, const std::string& expected, const std::string& actual) {
    // Bounds the report: a sixth mismatch overwrites the fifth, leaving four and the closing note.
    if (mismatches_.size() < 5) {
      mismatches_.push_back("thread " + std::to_string(id_) + ", operation " +
                            std::to_string(operations_) + ", " + what + ": expected " + expected +
                            ", got " + actual);
    } else {
      mismatches_.back() = "... and more";
    }
  }

  // Each case applies one command to the model and to the server and compares the reply with what
  // the model predicts. No other session uses these keys, so the prediction is exact and the model
  // needs no lock.
  void Step() {
    switch (random_() % 15) {
      case 0: {
        std::string key = Key("s"), value = Value();
        Check("SET", 1, int{NativeStringSet(handle_, key.c_str(), value.c_str())});
        strings_[key] = value;
        break;
      }
      case 1: {
        std::string key = Key("s");
        // The lookup adds an empty entry for a key never set, so an entry's presence alone does
        // not mean that the key exists.
        Check("GET", strings_[key], Take(NativeStringGet(handle_, key.c_str())));
        break;
      }
      case 2: {
        std::string key = Key("s");
        int existed = strings_.count(key) && !strings_[key].empty() ? 1 : 0;
        // An empty model entry stands for a key never set; DEL of it removes nothing.
        Check("DEL", existed, NativeDelete(handle_, key.c_str()));
        strings_.erase(key);
        break;
      }
      // Two of the fifteen draws push and only one pops, so the lists tend to grow and LRANGE gets
      // longer replies to check.
      case 3:
      case 4: {
        std::string key = Key("l"), value = Value();
        bool left = random_() % 2 == 0;
        auto& list = lists_[key];
        // The model is pushed to first, because the reply is the length after the push.
        left ? list.push_front(value) : list.push_back(value);
        std::int32_t length = left ? NativeListLeftPush(handle_, key.c_str(), value.c_str())
                                   : NativeListRightPush(handle_, key.c_str(), value.c_str());
        Check(left ? "LPUSH" : "RPUSH", static_cast<std::int32_t>(list.size()), length);
        break;
      }
      case 5: {
        std::string key = Key("l");
        auto& list = lists_[key];
        bool left = random_() % 2 == 0;
        std::string expected;
        if (!list.empty()) {
          expected = left ? list.front() : list.back();
          left ? list.pop_front() : list.pop_back();
        }
        char* popped = left ? NativeListLeftPop(handle_, key.c_str())
                            : NativeListRightPop(handle_, key.c_str());
        Check(left ? "LPOP" : "RPOP", expected, Take(popped));
        break;
      }
      case 6: {
        std::string key = Key("l");
        Check("LLEN", static_cast<std::int32_t>(lists_[key].size()),
              NativeListLength(handle_, key.c_str()));
        break;
      }
      case 7: {
        std::string key = Key("l");
        const auto& list = lists_[key];
        // The range 0 to -1 spans the whole list, so order is checked as well as content.
        Check("LRANGE", std::vector<std::string>(list.begin(), list.end()),
              Take(NativeListRange(handle_, key.c_str(), 0, -1)));
        break;
      }
      case 8: {
        std::string key = Key("h"), field = "f" + std::to_string(random_() % 3), value = Value();
        auto& hash = hashes_[key];
        // Has to be asked before the assignment, which creates the field. Overwriting an existing
        // field answers 0.
        int added = hash.count(field) ? 0 : 1;
        hash[field] = value;
        Check("HSET", added,
              int{NativeHashSet(handle_, key.c_str(), field.c_str(), value.c_str())});
        break;
      }
      case 9: {
        std::string key = Key("h"), field = "f" + std::to_string(random_() % 3);
        auto& hash = hashes_[key];
        std::string expected = hash.count(field) ? hash[field] : "";
        Check("HGET", expected, Take(NativeHashGet(handle_, key.c_str(), field.c_str())));
        break;
      }
      case 10: {
        std::string key = Key("h"), field = "f" + std::to_string(random_() % 3);
        int exists = hashes_[key].count(field) ? 1 : 0;
        Check("HEXISTS", exists, int{NativeHashFieldExists(handle_, key.c_str(), field.c_str())});
        break;
      }
      case 11: {
        std::string key = Key("h"), field = "f" + std::to_string(random_() % 3);
        int removed = static_cast<int>(hashes_[key].erase(field));
        Check("HDEL", removed, int{NativeHashDelete(handle_, key.c_str(), field.c_str())});
        break;
      }
      case 12: {
        std::string key = Key("h");
        // Compared as maps, so the order in which the fields arrive does not matter.
        Check("HGETALL", hashes_[key], Take(NativeHashGetAll(handle_, key.c_str())));
        break;
      }
      case 13:
        PipelinedBurst();
        break;
      default: {
        // The colon after the id keeps thread 1's pattern from matching the keys of thread 10.
        std::string pattern = "t" + std::to_string(id_) + ":s:*";
        std::vector<std::string> expected;
        for (const auto& [key, value] : strings_) {
          if (!value.empty()) expected.push_back(key);
        }
        std::string keys = Take(NativeKeys(handle_, pattern.c_str()));
        std::vector<std::string> actual;
        // For "a\nb" the pieces are 0 to 1 and 2 to 3; start then becomes 4, past the size, and
        // the loop ends. After the last key find returns npos, which min cuts down to the size. An
        // empty text gives no keys rather than one empty key.
        for (std::size_t start = 0; !keys.empty() && start <= keys.size();) {
          std::size_t end = std::min(keys.find('\n', start), keys.size());
          actual.push_back(keys.substr(start, end - start));
          start = end + 1;
        }
        // The map already yields its keys in order, so only the reply needs sorting.
        std::sort(actual.begin(), actual.end());
        Check("KEYS", expected, actual);
        break;
      }
    }
  }

  // Six SETs with a batch size of 4: three wait, the fourth sends all four, two more wait and
  // go out with the flush.
  void PipelinedBurst() {
    Check("pipelining on", 1, int{NativeSetPipelineMode(handle_, 1)});
    Check("batch size", 1, int{NativeSetBatchSize(handle_, 4)});
    for (int i = 0; i < 6; ++i) {
      std::string key = Key("s"), value = Value();
      // A key may come up twice in one burst. The model keeps the last value, as the server does
      // when it runs the batch in order.
      strings_[key] = value;
      int expected = i == 3 ? 1 : 0;  // a queued SET answers false; the one that sends, +OK
      Check("pipelined SET", expected, int{NativeStringSet(handle_, key.c_str(), value.c_str())});
    }
    Check("queued", 2, NativeGetQueuedCommandCount(handle_));
    Check("flush", std::string("+OK\r\n+OK\r\n"), Take(NativeFlushPipeline(handle_)));
    // The other steps expect their replies at once, so the mode must be off before the next one.
    Check("pipelining off", 1, int{NativeSetPipelineMode(handle_, 0)});
  }

  int id_;
  std::minstd_rand random_;
  ClientHandle handle_ = nullptr;
  int operations_ = 0;
  std::map<std::string, std::string> strings_;  // "" stands for absent
  std::map<std::string, std::deque<std::string>> lists_;
  std::map<std::string, std::map<std::string, std::string>> hashes_;
  std::vector<std::string> mismatches_;
};

TEST(LoadTest, SixtyFourThreadsEachGetOnlyTheirOwnReplies) {
  // Declared first and so destroyed last, after the sessions.
  testing::TestServerProcess server;
  std::vector<std::unique_ptr<Session>> sessions;
  for (int id = 0; id < kThreads; ++id) {
    sessions.push_back(std::make_unique<Session>(id, server.Port()));
  }
  // Starts only once the vector of sessions is complete: each lambda holds a reference to an
  // element, which further growth would invalidate.
  std::vector<std::thread> threads;
  for (auto& session : sessions) threads.emplace_back([&session] { session->Run(); });
  for (auto& thread : threads) thread.join();
  // After the joins the lists can be read without a lock, and the failures are raised from the
  // test's own thread.
  for (const auto& session : sessions) {
    for (const std::string& mismatch : session->Mismatches()) ADD_FAILURE() << mismatch;
  }
}

}  // namespace
}  // namespace corvane
