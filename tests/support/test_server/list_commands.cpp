/*
 * Answers the list commands: pushing and popping at both ends, reading by index or range,
 * searching, trimming and removing. Handlers look the key up with Find, which yields null for an
 * absent key and throws for one of another kind; only pushing creates a list. Index arguments go
 * through ResolveIndex or ResolveRange before they touch an element. Whatever can shrink a list
 * ends with DropIfEmpty, so that a stored list has at least one element, which popping relies on.
 */
#include <algorithm>
#include <limits>

#include "tests/support/test_server/command_support.h"

// Lists: both ends, indexes counted from either end.
namespace corvane::testserver {

namespace {

// Words go in one at a time, so RPUSH k a b on a new key gives a b, but LPUSH k a b gives b a. The
// command table demands at least one element, so a list created here does not stay empty.
template <bool kFront>
void Push(Context& ctx, const Words& w, std::string& out) {
  List& list = FindOrCreate<List>(ctx.store, w[1]);
  for (std::size_t i = 2; i < w.size(); ++i) {
    if constexpr (kFront) {
      list.push_front(w[i]);
    } else {
      list.push_back(w[i]);
    }
  }
  AppendInteger(out, static_cast<long long>(list.size()));
}

// front() and back() need a non-empty list, which holds because emptied lists are dropped. The
// element is copied into the reply before the pop destroys it.
template <bool kFront>
void Pop(Context& ctx, const Words& w, std::string& out) {
  List* list = Find<List>(ctx.store, w[1]);
  if (!list) return AppendNull(out);
  if constexpr (kFront) {
    AppendSimple(out, list->front());
    list->pop_front();
  } else {
    AppendSimple(out, list->back());
    list->pop_back();
  }
  DropIfEmpty(ctx.store, w[1], *list);
}

}  // namespace

void LPush(Context& ctx, const Words& w, std::string& out) {
  Push<true>(ctx, w, out);
}
void RPush(Context& ctx, const Words& w, std::string& out) {
  Push<false>(ctx, w, out);
}
void LPop(Context& ctx, const Words& w, std::string& out) {
  Pop<true>(ctx, w, out);
}
void RPop(Context& ctx, const Words& w, std::string& out) {
  Pop<false>(ctx, w, out);
}

void LLen(Context& ctx, const Words& w, std::string& out) {
  const List* list = Find<List>(ctx.store, w[1]);
  AppendInteger(out, list ? static_cast<long long>(list->size()) : 0);
}

namespace {

void AppendRange(Context& ctx, const std::string& key, long long start, long long stop,
                 std::string& out) {
  const List* list = Find<List>(ctx.store, key);
  auto range = list ? ResolveRange(start, stop, list->size()) : std::nullopt;
  if (!range) return AppendArray(out, 0);
  // Both bounds are inclusive, hence the 1: positions 1 to 3 are three elements. ResolveRange
  // returns nothing for an empty range, so the subtraction cannot wrap.
  AppendArray(out, range->second - range->first + 1);
  for (std::size_t i = range->first; i <= range->second; ++i) AppendSimple(out, (*list)[i]);
}

}  // namespace

void LRange(Context& ctx, const Words& w, std::string& out) {
  AppendRange(ctx, w[1], ParseInteger(w[2]), ParseInteger(w[3]), out);
}

// LGET key: the whole list; LGET key index: one element, its words lined up with LINDEX's.
void LGet(Context& ctx, const Words& w, std::string& out) {
  if (w.size() == 3) return LIndex(ctx, w, out);
  // Index -1 is the last element, so 0 to -1 spans the whole list.
  AppendRange(ctx, w[1], 0, -1, out);
}

void LIndex(Context& ctx, const Words& w, std::string& out) {
  // Parsed before the lookup, so a malformed index is an error even when the key is absent.
  const long long index = ParseInteger(w[2]);
  const List* list = Find<List>(ctx.store, w[1]);
  auto at = list ? ResolveIndex(index, list->size()) : std::nullopt;
  at ? AppendSimple(out, (*list)[*at]) : AppendNull(out);
}

// Never creates or extends a list: an absent key and an index outside the list are both errors,
// thrown before anything is assigned.
void LSet(Context& ctx, const Words& w, std::string& out) {
  const long long index = ParseInteger(w[2]);
  List* list = Find<List>(ctx.store, w[1]);
  if (!list) throw CommandError("no such key");
  auto at = ResolveIndex(index, list->size());
  if (!at) throw CommandError("index out of range");
  (*list)[*at] = w[3];
  AppendSimple(out, "OK");
}

void LPos(Context& ctx, const Words& w, std::string& out) {
  long long rank = 1;
  long long maxLength = 0;
  for (std::size_t i = 3; i < w.size(); i += 2) {
    const std::string option = AsciiCase(w[i], true);
    // The first test catches an option without its value, as in LPOS k x RANK, before w[i + 1] is
    // read. A repeated option overrides the earlier one.
    if (i + 1 >= w.size() || (option != "RANK" && option != "MAXLEN")) {
      throw CommandError("syntax error");
    }
    (option == "RANK" ? rank : maxLength) = ParseInteger(w[i + 1]);
  }
  if (rank == 0) throw CommandError("RANK can't be zero");
  if (maxLength < 0) throw CommandError("MAXLEN can't be negative");

  const List* list = Find<List>(ctx.store, w[1]);
  if (!list) return AppendNull(out);
  // The rank-th match, from the head for a positive rank, from the tail for a negative one,
  // among the first maxLength elements looked at (0: all of them).
  unsigned long long wanted = Magnitude(rank);
  const std::size_t size = list->size();
  const std::size_t limit =
      maxLength == 0 ? size : std::min(size, static_cast<std::size_t>(maxLength));
  for (std::size_t k = 0; k < limit; ++k) {
    const std::size_t i = rank > 0 ? k : size - 1 - k;
    // wanted drops only on a match. In the list a b a, RANK 2 for a matches at 0 and 2 and replies
    // 2; RANK -1 starts at i = 2 and replies 2 as well, since positions are reported from the head
    // in either direction.
    if ((*list)[i] == w[2] && --wanted == 0) return AppendInteger(out, static_cast<long long>(i));
  }
  AppendNull(out);
}

void LTrim(Context& ctx, const Words& w, std::string& out) {
  const long long start = ParseInteger(w[2]);
  const long long stop = ParseInteger(w[3]);
  if (List* list = Find<List>(ctx.store, w[1])) {
    auto range = ResolveRange(start, stop, list->size());
    if (range) {
      // The tail goes first so that range->first still names the right position. Trimming a b c d
      // e to 1 and 3 erases e, then a, and leaves b c d.
      list->erase(list->begin() + static_cast<long>(range->second) + 1, list->end());
      list->erase(list->begin(), list->begin() + static_cast<long>(range->first));
    } else {
      list->clear();
    }
    DropIfEmpty(ctx.store, w[1], *list);
  }
  AppendSimple(out, "OK");
}

void LRem(Context& ctx, const Words& w, std::string& out) {
  const long long count = ParseInteger(w[2]);
  List* list = Find<List>(ctx.store, w[1]);
  if (!list) return AppendInteger(out, 0);
  // count > 0: the first count matches from the head; < 0: from the tail; 0: all of them.
  const unsigned long long limit =
      count == 0 ? std::numeric_limits<unsigned long long>::max() : Magnitude(count);
  unsigned long long removed = 0;
  List kept;
  // Moves the survivors into kept; once limit is reached, further matches survive too. The old
  // list is left with moved-from strings, so it must be replaced afterwards.
  auto keepOrDrop = [&](std::string& element, bool front) {
    if (element == w[3] && removed < limit) {
      ++removed;
    } else if (front) {
      kept.push_front(std::move(element));
    } else {
      kept.push_back(std::move(element));
    }
  };
  if (count >= 0) {
    for (std::string& element : *list) keepOrDrop(element, false);
  } else {
    // Walking backwards while pushing to the front keeps the order: x a x with count -1 drops the
    // last x, then puts back a and x, giving x a.
    for (auto it = list->rbegin(); it != list->rend(); ++it) keepOrDrop(*it, true);
  }
  *list = std::move(kept);
  DropIfEmpty(ctx.store, w[1], *list);
  AppendInteger(out, static_cast<long long>(removed));
}

}  // namespace corvane::testserver
