// The exported C entry points but the boolean ones (boolean_entry_points.cpp). Each one is the
// frame (lookup, text conversion, one catch-all with its neutral result) around one client
// operation.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "capi/corvane.h"
#include "capi/frame.h"
#include "capi/marshal.h"
#include "client/corvane_client.h"
#include "client/request.h"

namespace corvane::capi {
namespace {

// The neutral results below have declared types from which WithClient deduces Result, so their
// calls need no explicit template argument.
constexpr std::int32_t kZero = 0;
// Not 0, because 0 is the position of a list's first element.
constexpr std::int32_t kNoPosition = -1;
// Passing an empty record to its free function does nothing, so callers may release results
// without testing them first.
constexpr NativeStringList kEmptyList{nullptr, 0};
constexpr NativeDictionary kEmptyDictionary{nullptr, 0};

}  // namespace
}  // namespace corvane::capi

using corvane::CorvaneClient;
using namespace corvane::capi;

extern "C" {

// ---- Clients ----------------------------------------------------------------------------

ClientHandle CreateClient(const char* host, std::int32_t port) {
  // No handle exists yet, hence Guarded rather than WithClient. The type is spelled out because a
  // bare nullptr would make Result std::nullptr_t.
  return Guarded<ClientHandle>(nullptr, [&] {
    // A failure before Add drops the client unregistered: its socket closes, no QUIT is sent.
    auto client = std::make_unique<CorvaneClient>(Text(host, corvane::DefaultHost).str(), port);
    // Add takes the client by value, so when no slot is left the client is destroyed as the
    // exception unwinds and the caller gets 0.
    return Handles().Add(std::move(client));
  });
}

void DestroyClient(ClientHandle handle) {
  Guarded(false, [&] {
    CorvaneClient* client = GetClientFromHandle(handle);
    if (client == nullptr) return false;
    // The handle ends even when the thread is cancelled while QUIT waits for its reply: the
    // caller cannot tell how far the call got.
    struct Ender {
      ClientHandle handle;
      ~Ender() { Handles().Remove(handle); }
    } ender{handle};
    client->Dispose();
    return true;
  });
}

// ---- Commands, strings and keys ---------------------------------------------------------

char* NativeExecuteCommand(ClientHandle handle, const char* command, const char* arguments) {
  // The arguments are split before the client is called, so a failure there gives NULL with no
  // traffic.
  return WithClient<char*>(handle, nullptr, [&](CorvaneClient& c) {
    // Split as the shell splits a typed line, so a quoted phrase stays one argument.
    const std::vector<std::string> pieces = corvane::request::SplitCommandLine(Text(arguments));
    // The reply is gathered into the very block handed out: a large one is not copied again.
    return c.ExecuteCommandOnHeap(Text(command), std::span<const std::string>(pieces)).Release();
  });
}

char* NativeStringGet(ClientHandle handle, const char* key) {
  // The Text temporary lives to the end of the full expression, so the view it gives the client
  // stays readable during the call. An empty value becomes a one-byte block, which keeps it
  // distinct from the NULL of a failure.
  return WithClient<char*>(handle, nullptr,
                           [&](CorvaneClient& c) { return MarshalString(c.StringGet(Text(key))); });
}

std::int32_t NativeDelete(ClientHandle handle, const char* key) {
  return WithClient(handle, kZero, [&](CorvaneClient& c) { return c.Delete(Text(key)); });
}

char* NativeKeys(ClientHandle handle, const char* pattern) {
  return WithClient<char*>(handle, nullptr, [&](CorvaneClient& c) {
    // Only NULL turns into "*"; an empty pattern stays empty. Keys a and b come back in one block
    // as a, LF, b, while no keys give NULL, the same as a failure.
    return MarshalStringListResult(c.Keys(Text(pattern, "*")));
  });
}

// ---- Lists ------------------------------------------------------------------------------

std::int32_t NativeListLeftPush(ClientHandle handle, const char* key, const char* value) {
  return WithClient(handle, kZero, [&](CorvaneClient& c) {
    // The client takes a sequence of values, here just one. str() makes a copy because the Text is
    // gone once this statement ends.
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
  // The client call finishes before the copy is allocated, so a NULL caused by a refused
  // allocation does not prove that the list is unchanged.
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
    // If a copy fails midway, MarshalStringList frees what it built and rethrows, so the caller
    // gets the empty record and never a partial list.
    return MarshalStringList(c.ListRange(Text(key), start, stop));
  });
}

char* NativeListIndex(ClientHandle handle, const char* key, std::int32_t index) {
  return WithClient<char*>(handle, nullptr, [&](CorvaneClient& c) {
    return MarshalString(c.ListIndex(Text(key), index));
  });
}

std::int32_t NativeListPosition(ClientHandle handle, const char* key, const char* element,
                                std::int32_t rank, std::int32_t maxLength) {
  return WithClient(handle, kNoPosition, [&](CorvaneClient& c) {
    return c.ListPosition(Text(key), Text(element), rank, maxLength);
  });
}

std::int32_t NativeListRemove(ClientHandle handle, const char* key, std::int32_t count,
                              const char* value) {
  return WithClient(handle, kZero,
                    [&](CorvaneClient& c) { return c.ListRemove(Text(key), count, Text(value)); });
}

// ---- Hashes -----------------------------------------------------------------------------

char* NativeHashGet(ClientHandle handle, const char* key, const char* field) {
  return WithClient<char*>(handle, nullptr, [&](CorvaneClient& c) {
    return MarshalString(c.HashGet(Text(key), Text(field)));
  });
}

NativeDictionary NativeHashGetAll(ClientHandle handle, const char* key) {
  // The record holds its own copies of the fields and values, so later calls on the client do not
  // affect it.
  return WithClient(handle, kEmptyDictionary,
                    [&](CorvaneClient& c) { return MarshalDictionary(c.HashGetAll(Text(key))); });
}

// ---- Pipelining -------------------------------------------------------------------------

std::int32_t NativeGetBatchSize(ClientHandle handle) {
  // Batch sizes in force start at 1, so 0 here means no client or a failure.
  return WithClient(handle, kZero, [&](CorvaneClient& c) { return c.BatchSize(); });
}

std::int32_t NativeGetQueuedCommandCount(ClientHandle handle) {
  // Here 0 is ambiguous: the queue is empty, or there was no client.
  return WithClient(handle, kZero, [&](CorvaneClient& c) { return c.QueuedCommandCount(); });
}

char* NativeFlushPipeline(ClientHandle handle) {
  // As with the pops, NULL does not prove that nothing was sent: the queue is processed before the
  // reply text is allocated.
  return WithClient<char*>(
      handle, nullptr, [&](CorvaneClient& c) { return MarshalString(c.ProcessCommandQueue()); });
}

// ---- Release: no catch-all, nothing to report --------------------------------------------

void NativeFreeString(char* text) {
  // Matches the malloc behind MallocHeap; changing the default heap means changing this call too.
  std::free(text);
}

void NativeFreeStringList(NativeStringList list) {
  // The record arrives by value, so the caller's copy keeps its old pointer and count and must not
  // be passed in again.
  ReleaseStringList(list);
}

void NativeFreeDictionary(NativeDictionary dictionary) {
  ReleaseDictionary(dictionary);
}

}  // extern "C"
