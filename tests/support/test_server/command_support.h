#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "tests/support/test_server/commands.h"
#include "tests/support/test_server/store.h"

// Shared pieces of the command handlers.
namespace corvane::testserver {

using Words = std::vector<std::string>;

struct Context {
  Store& store;
  Session& session;
};

// Ends a command with "-ERR " and the message; what it had appended is dropped.
class CommandError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

void AppendSimple(std::string& out, std::string_view text);
void AppendNull(std::string& out);
void AppendInteger(std::string& out, long long value);
void AppendError(std::string& out, std::string_view message);
void AppendArray(std::string& out, std::size_t count);  // the "*n" line; elements follow

// text with its ASCII letters in upper (or lower) case.
std::string AsciiCase(std::string_view text, bool upper);

// A decimal integer (optional "-", digits, nothing else); throws CommandError otherwise.
long long ParseInteger(const std::string& text);

// |value|, the most negative value included.
unsigned long long Magnitude(long long value);

// The value under key if it holds a T; null if the key is absent; throws CommandError for a key
// of another kind.
template <typename T>
T* Find(Store& store, const std::string& key) {
  auto found = store.keys.find(key);
  if (found == store.keys.end()) return nullptr;
  T* value = std::get_if<T>(&found->second);
  if (!value) {
    throw CommandError("WRONGTYPE Operation against a key holding the wrong kind of value");
  }
  return value;
}

// Like Find, but an absent key is created empty.
template <typename T>
T& FindOrCreate(Store& store, const std::string& key) {
  if (T* value = Find<T>(store, key)) return *value;
  return std::get<T>(store.keys.emplace(key, T{}).first->second);
}

// ":1" when key holds a T, ":0" when it is absent or holds another kind: never an error.
template <typename T>
void KeyHolds(Context& ctx, const Words& w, std::string& out) {
  auto found = ctx.store.keys.find(w[1]);
  AppendInteger(out,
                found != ctx.store.keys.end() && std::holds_alternative<T>(found->second) ? 1 : 0);
}

// Removes key when its list or hash became empty (an empty one never stays).
template <typename T>
void DropIfEmpty(Store& store, const std::string& key, const T& value) {
  if (value.empty()) store.keys.erase(key);
}

// A list index, negative counting from the end; nullopt when outside a list of size length.
std::optional<std::size_t> ResolveIndex(long long index, std::size_t length);
// An inclusive range of a list of size length, bounds as ResolveIndex but clamped; nullopt when
// it holds nothing.
std::optional<std::pair<std::size_t, std::size_t>> ResolveRange(long long start, long long stop,
                                                                std::size_t length);

// The handlers. Their words are checked for number already.
void Set(Context& ctx, const Words& w, std::string& out);
void Get(Context& ctx, const Words& w, std::string& out);
void Del(Context& ctx, const Words& w, std::string& out);
void Keys(Context& ctx, const Words& w, std::string& out);
void HSet(Context& ctx, const Words& w, std::string& out);
void HGet(Context& ctx, const Words& w, std::string& out);
void HDel(Context& ctx, const Words& w, std::string& out);
void HExists(Context& ctx, const Words& w, std::string& out);
void HGetAll(Context& ctx, const Words& w, std::string& out);
void HMSet(Context& ctx, const Words& w, std::string& out);
void LPush(Context& ctx, const Words& w, std::string& out);
void RPush(Context& ctx, const Words& w, std::string& out);
void LPop(Context& ctx, const Words& w, std::string& out);
void RPop(Context& ctx, const Words& w, std::string& out);
void LLen(Context& ctx, const Words& w, std::string& out);
void LRange(Context& ctx, const Words& w, std::string& out);
void LIndex(Context& ctx, const Words& w, std::string& out);
void LSet(Context& ctx, const Words& w, std::string& out);
void LPos(Context& ctx, const Words& w, std::string& out);
void LTrim(Context& ctx, const Words& w, std::string& out);
void LRem(Context& ctx, const Words& w, std::string& out);
void LGet(Context& ctx, const Words& w, std::string& out);

}  // namespace corvane::testserver
