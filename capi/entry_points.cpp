// The exported C entry points. Each one is the frame (lookup, text conversion, one catch-all
// with its neutral result) around one client operation.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "capi/corvane.h"
#include "capi/marshal.h"
#include "capi/registry.h"
#include "client/corvane_client.h"
#include "client/field_map.h"
#include "client/request.h"
#include "client/text.h"

namespace corvane::capi {
namespace {

// Booleans are carried as 32-bit 0 or 1 up to the return of the entry point, so the whole
// return register holds 0 or 1, not only its low byte.
constexpr std::int32_t kFalse = 0;
constexpr std::int32_t kZero = 0;
constexpr std::int32_t kNoPosition = -1;
constexpr NativeStringList kEmptyList{nullptr, 0};
constexpr NativeDictionary kEmptyDictionary{nullptr, 0};

std::int32_t Flag(bool value) noexcept {
  return value ? 1 : 0;
}

// A text argument: NULL is the fallback, anything else is decoded with U+FFFD for ill-formed
// UTF-8. Well-formed text, the usual case, is used in place without a copy.
class Text {
 public:
  explicit Text(const char* argument, std::string_view fallback = {}) {
    if (argument == nullptr) {
      view_ = fallback;
      return;
    }
    view_ = argument;
    if (!text::IsWellFormedUtf8(view_)) {
      decoded_ = text::DecodeUtf8(view_);
      view_ = decoded_;
    }
  }
  Text(const Text&) = delete;
  Text& operator=(const Text&) = delete;

  operator std::string_view() const noexcept { return view_; }
  std::string str() const { return std::string(view_); }

 private:
  std::string decoded_;
  std::string_view view_;
};

// Runs body under the one catch-all; any failure gives neutral and is dropped unreported.
template <typename Result, typename Body>
Result Guarded(Result neutral, Body&& body) noexcept {
  try {
    return body();
  } catch (...) {
    return neutral;
  }
}

// The frame of every entry point with a handle: no client means the neutral result, with no
// call into the client and no traffic.
template <typename Result, typename Body>
Result WithClient(ClientHandle handle, Result neutral, Body&& body) noexcept {
  return Guarded(neutral, [&]() -> Result {
    CorvaneClient* client = GetClientFromHandle(handle);
    if (client == nullptr) return neutral;
    return body(*client);
  });
}

// A whole hash as "f1 v1 f2 v2"; nothing for an odd number of pieces.
bool ParseFieldsAndValues(std::string_view text, FieldMap& fields) {
  std::vector<std::string> pieces = request::SplitAtBlanks(text);
  if (pieces.size() % 2 != 0) return false;
  for (std::size_t i = 0; i < pieces.size(); i += 2) {
    fields.Set(std::move(pieces[i]), std::move(pieces[i + 1]));
  }
  return true;
}

}  // namespace
}  // namespace corvane::capi

using corvane::CorvaneClient;
using namespace corvane::capi;

extern "C" {

// ---- Clients ----------------------------------------------------------------------------

ClientHandle CreateClient(const char* host, std::int32_t port) {
  return Guarded<ClientHandle>(nullptr, [&] {
    // A failure before Add drops the client unregistered: its socket closes, no QUIT is sent.
    auto client = std::make_unique<CorvaneClient>(Text(host, corvane::DefaultHost).str(), port);
    return Handles().Add(std::move(client));
  });
}

void DestroyClient(ClientHandle handle) {
  // A failing Dispose leaves the handle live; nothing is reported either way.
  Guarded(false, [&] {
    CorvaneClient* client = GetClientFromHandle(handle);
    if (client == nullptr) return false;
    client->Dispose();
    Handles().Remove(handle);
    return true;
  });
}

// ---- Commands, strings and keys ---------------------------------------------------------

std::uint8_t NativeAuthenticate(ClientHandle handle, const char* password) {
  return WithClient(handle, kFalse,
                    [&](CorvaneClient& c) { return Flag(c.Authenticate(Text(password))); });
}

char* NativeExecuteCommand(ClientHandle handle, const char* command, const char* arguments) {
  return WithClient<char*>(handle, nullptr, [&](CorvaneClient& c) {
    // Split as the shell splits a typed line, so a quoted phrase stays one argument.
    const std::vector<std::string> pieces = corvane::request::SplitCommandLine(Text(arguments));
    return MarshalString(c.ExecuteCommand(Text(command), std::span<const std::string>(pieces)));
  });
}

std::uint8_t NativeStringSet(ClientHandle handle, const char* key, const char* value) {
  return WithClient(handle, kFalse,
                    [&](CorvaneClient& c) { return Flag(c.StringSet(Text(key), Text(value))); });
}

char* NativeStringGet(ClientHandle handle, const char* key) {
  return WithClient<char*>(handle, nullptr,
                           [&](CorvaneClient& c) { return MarshalString(c.StringGet(Text(key))); });
}

std::int32_t NativeDelete(ClientHandle handle, const char* key) {
  return WithClient(handle, kZero, [&](CorvaneClient& c) { return c.Delete(Text(key)); });
}

char* NativeKeys(ClientHandle handle, const char* pattern) {
  return WithClient<char*>(handle, nullptr, [&](CorvaneClient& c) {
    return MarshalStringListResult(c.Keys(Text(pattern, "*")));
  });
}

// ---- Lists ------------------------------------------------------------------------------

std::int32_t NativeListLeftPush(ClientHandle handle, const char* key, const char* value) {
  return WithClient(handle, kZero, [&](CorvaneClient& c) {
    const std::array<std::string, 1> values{Text(value).str()};
    return c.ListLeftPush(Text(key), values);
  });
}

std::int32_t NativeListRightPush(ClientHandle handle, const char* key, const char* value) {
  return WithClient(handle, kZero, [&](CorvaneClient& c) {
    const std::array<std::string, 1> values{Text(value).str()};
    return c.ListRightPush(Text(key), values);
  });
}

char* NativeListLeftPop(ClientHandle handle, const char* key) {
  return WithClient<char*>(
      handle, nullptr, [&](CorvaneClient& c) { return MarshalString(c.ListLeftPop(Text(key))); });
}

char* NativeListRightPop(ClientHandle handle, const char* key) {
  return WithClient<char*>(
      handle, nullptr, [&](CorvaneClient& c) { return MarshalString(c.ListRightPop(Text(key))); });
}

std::int32_t NativeListLength(ClientHandle handle, const char* key) {
  return WithClient(handle, kZero, [&](CorvaneClient& c) { return c.ListLength(Text(key)); });
}

NativeStringList NativeListRange(ClientHandle handle, const char* key, std::int32_t start,
                                 std::int32_t stop) {
  return WithClient(handle, kEmptyList, [&](CorvaneClient& c) {
    return MarshalStringList(c.ListRange(Text(key), start, stop));
  });
}

char* NativeListIndex(ClientHandle handle, const char* key, std::int32_t index) {
  return WithClient<char*>(handle, nullptr, [&](CorvaneClient& c) {
    return MarshalString(c.ListIndex(Text(key), index));
  });
}

std::uint8_t NativeListSet(ClientHandle handle, const char* key, std::int32_t index,
                           const char* value) {
  return WithClient(handle, kFalse, [&](CorvaneClient& c) {
    return Flag(c.ListSet(Text(key), index, Text(value)));
  });
}

std::int32_t NativeListPosition(ClientHandle handle, const char* key, const char* element,
                                std::int32_t rank, std::int32_t maxLength) {
  return WithClient(handle, kNoPosition, [&](CorvaneClient& c) {
    return c.ListPosition(Text(key), Text(element), rank, maxLength);
  });
}

std::uint8_t NativeListTrim(ClientHandle handle, const char* key, std::int32_t start,
                            std::int32_t stop) {
  return WithClient(handle, kFalse,
                    [&](CorvaneClient& c) { return Flag(c.ListTrim(Text(key), start, stop)); });
}

std::int32_t NativeListRemove(ClientHandle handle, const char* key, std::int32_t count,
                              const char* value) {
  return WithClient(handle, kZero,
                    [&](CorvaneClient& c) { return c.ListRemove(Text(key), count, Text(value)); });
}

// ---- Hashes -----------------------------------------------------------------------------

std::uint8_t NativeHashSet(ClientHandle handle, const char* key, const char* field,
                           const char* value) {
  return WithClient(handle, kFalse, [&](CorvaneClient& c) {
    return Flag(c.HashSet(Text(key), Text(field), Text(value)));
  });
}

char* NativeHashGet(ClientHandle handle, const char* key, const char* field) {
  return WithClient<char*>(handle, nullptr, [&](CorvaneClient& c) {
    return MarshalString(c.HashGet(Text(key), Text(field)));
  });
}

std::uint8_t NativeHashDelete(ClientHandle handle, const char* key, const char* field) {
  return WithClient(handle, kFalse,
                    [&](CorvaneClient& c) { return Flag(c.HashDelete(Text(key), Text(field))); });
}

std::uint8_t NativeHashFieldExists(ClientHandle handle, const char* key, const char* field) {
  return WithClient(handle, kFalse, [&](CorvaneClient& c) {
    return Flag(c.HashFieldExists(Text(key), Text(field)));
  });
}

std::uint8_t NativeHashMultiSet(ClientHandle handle, const char* key, const char* fieldsAndValues) {
  return WithClient(handle, kFalse, [&](CorvaneClient& c) {
    corvane::FieldMap fields;
    if (!ParseFieldsAndValues(Text(fieldsAndValues), fields)) return kFalse;
    return Flag(c.HashMultiSet(Text(key), fields));
  });
}

NativeDictionary NativeHashGetAll(ClientHandle handle, const char* key) {
  return WithClient(handle, kEmptyDictionary,
                    [&](CorvaneClient& c) { return MarshalDictionary(c.HashGetAll(Text(key))); });
}

// ---- Pipelining -------------------------------------------------------------------------

std::uint8_t NativeSetPipelineMode(ClientHandle handle, std::uint8_t enabled) {
  return WithClient(handle, kFalse, [&](CorvaneClient& c) {
    c.SetPipelineMode(enabled != 0);
    // Switching off always flushes; the replies of what waited are dropped.
    if (enabled == 0) c.ProcessCommandQueue();
    return Flag(true);
  });
}

std::uint8_t NativeIsPipelineMode(ClientHandle handle) {
  return WithClient(handle, kFalse, [&](CorvaneClient& c) { return Flag(c.PipelineMode()); });
}

std::uint8_t NativeSetBatchSize(ClientHandle handle, std::int32_t size) {
  return WithClient(handle, kFalse, [&](CorvaneClient& c) {
    c.SetBatchSize(size);
    return Flag(true);
  });
}

std::int32_t NativeGetBatchSize(ClientHandle handle) {
  return WithClient(handle, kZero, [&](CorvaneClient& c) { return c.BatchSize(); });
}

std::int32_t NativeGetQueuedCommandCount(ClientHandle handle) {
  return WithClient(handle, kZero, [&](CorvaneClient& c) { return c.QueuedCommandCount(); });
}

char* NativeFlushPipeline(ClientHandle handle) {
  return WithClient<char*>(
      handle, nullptr, [&](CorvaneClient& c) { return MarshalString(c.ProcessCommandQueue()); });
}

// ---- Release: no catch-all, nothing to report --------------------------------------------

void NativeFreeString(char* text) {
  std::free(text);
}

void NativeFreeStringList(NativeStringList list) {
  ReleaseStringList(list);
}

void NativeFreeDictionary(NativeDictionary dictionary) {
  ReleaseDictionary(dictionary);
}

}  // extern "C"
