/*
 * Answers the commands on string values and keys, each handler appending one reply to out. w[0] is
 * the command, and w is indexed without a size check, so the argument count must be checked before
 * the call.
 */
#include <algorithm>

#include "tests/support/test_server/command_support.h"
#include "tests/support/test_server/glob.h"

// Plain string values and the key space.
namespace corvane::testserver {

void Set(Context& ctx, const Words& w, std::string& out) {
  // Replaces a value of any kind, so a list or hash under the key becomes a string.
  ctx.store.keys.insert_or_assign(w[1], Value(w[2]));
  AppendSimple(out, "OK");
}

void Get(Context& ctx, const Words& w, std::string& out) {
  const std::string* value = Find<std::string>(ctx.store, w[1]);
  value ? AppendSimple(out, *value) : AppendNull(out);
}

void Del(Context& ctx, const Words& w, std::string& out) {
  long long removed = 0;
  // A key named twice counts once, as its second erase removes nothing.
  for (std::size_t i = 1; i < w.size(); ++i) removed += ctx.store.keys.erase(w[i]) ? 1 : 0;
  AppendInteger(out, removed);
}

void Keys(Context& ctx, const Words& w, std::string& out) {
  std::vector<const std::string*> matches;
  for (const auto& [key, value] : ctx.store.keys) {
    if (GlobMatch(w[1], key)) matches.push_back(&key);
  }
  // Sorted, so that a listing is the same from run to run.
  std::sort(matches.begin(), matches.end(),
            [](const std::string* a, const std::string* b) { return *a < *b; });
  out += '+';
  for (std::size_t i = 0; i < matches.size(); ++i) {
    if (i > 0) out += '\n';
    out += *matches[i];
  }
  out += "\r\n";
}

}  // namespace corvane::testserver
