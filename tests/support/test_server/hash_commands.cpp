/*
 * Answers the hash commands, looking the key up with Find or FindOrCreate, which throw for a key
 * of another kind. Only the setting commands create a key, and a deletion that empties the hash
 * removes it.
 */
#include "tests/support/test_server/command_support.h"

// Hashes: fields and values under one key.
namespace corvane::testserver {

namespace {

// The pairs start at word 2: HSET k a 1 b 2 sets at i = 2 and i = 4. The result counts just the
// calls for which hash.Set returns true.
long long SetPairs(Context& ctx, const Words& w) {
  Hash& hash = FindOrCreate<Hash>(ctx.store, w[1]);
  long long added = 0;
  for (std::size_t i = 2; i + 1 < w.size(); i += 2) added += hash.Set(w[i], w[i + 1]) ? 1 : 0;
  return added;
}

}  // namespace

void HSet(Context& ctx, const Words& w, std::string& out) {
  AppendInteger(out, SetPairs(ctx, w));
}

void HMSet(Context& ctx, const Words& w, std::string& out) {
  SetPairs(ctx, w);
  AppendSimple(out, "OK");
}

void HGet(Context& ctx, const Words& w, std::string& out) {
  const Hash* hash = Find<Hash>(ctx.store, w[1]);
  const std::string* value = hash ? hash->Get(w[2]) : nullptr;
  value ? AppendSimple(out, *value) : AppendNull(out);
}

void HDel(Context& ctx, const Words& w, std::string& out) {
  Hash* hash = Find<Hash>(ctx.store, w[1]);
  long long removed = 0;
  if (hash) {
    for (std::size_t i = 2; i < w.size(); ++i) removed += hash->Erase(w[i]) ? 1 : 0;
    // Has to follow the loop, since it may erase the key and leave hash dangling.
    DropIfEmpty(ctx.store, w[1], *hash);
  }
  AppendInteger(out, removed);
}

void HExists(Context& ctx, const Words& w, std::string& out) {
  const Hash* hash = Find<Hash>(ctx.store, w[1]);
  // Get yields a pointer, so a field with an empty value still counts as present.
  AppendInteger(out, hash && hash->Get(w[2]) ? 1 : 0);
}

void HGetAll(Context& ctx, const Words& w, std::string& out) {
  const Hash* hash = Find<Hash>(ctx.store, w[1]);
  AppendArray(out, hash ? 2 * hash->size() : 0);
  if (!hash) return;
  for (const auto& [field, value] : *hash) {
    AppendSimple(out, field);
    AppendSimple(out, value);
  }
}

}  // namespace corvane::testserver
