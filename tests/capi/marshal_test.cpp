// Native results: their exact blocks, and no block left behind when an allocation fails
// part-way through a list or a dictionary.
#include "capi/marshal.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <vector>

namespace corvane::capi {
namespace {

// A malloc heap that records live blocks and their sizes and refuses the allocation numbered
// failAt (counted from 0).
struct CountingHeap {
  // Blocks handed out and not yet released, each with the size asked for. An empty map means that
  // nothing leaked.
  static inline std::map<void*, std::size_t> live;
  static inline int allocations = 0;
  static inline int failAt = -1;

  static void* Allocate(std::size_t size) {
    // The counter also advances on the refused call, so exactly one allocation fails: with failAt
    // 1, call 0 succeeds, call 1 gives null and call 2 succeeds again. The default -1 matches no
    // call, since counting starts at 0.
    if (allocations++ == failAt) return nullptr;
    void* block = std::malloc(size);
    live[block] = size;
    return block;
  }
  static void Release(void* block) {
    // erase gives 0 for a foreign block, a null or a second release. The assertion then returns
    // before free is reached.
    ASSERT_EQ(live.erase(block), 1u) << "released a block it did not hand out";
    std::free(block);
  }
  static void Reset(int fail = -1) {
    // Drops the records without freeing the blocks, so check that the map is empty before calling
    // this in the middle of a test.
    live.clear();
    allocations = 0;
    failAt = fail;
  }
};

const NativeHeap kCounting{&CountingHeap::Allocate, &CountingHeap::Release};

class MarshalTest : public ::testing::Test {
 protected:
  void SetUp() override { CountingHeap::Reset(); }
  // Runs after every test here, so a test that forgets a release fails even when its own checks
  // pass.
  void TearDown() override { EXPECT_TRUE(CountingHeap::live.empty()) << "blocks leaked"; }

  // Takes the length from the recorded size, not from a search for the NUL, so that embedded NULs
  // and the closing one are part of the comparison.
  static std::string Block(const char* block) {
    return std::string(block, CountingHeap::live.at(const_cast<char*>(block)));
  }
  static void Free(char* block) { CountingHeap::Release(block); }
};

TEST_F(MarshalTest, TextsAreTheirBytesAndOneNul) {
  struct Case {
    std::string text;
    std::string block;
  };
  // The last text holds a NUL of its own: three bytes in, four bytes in the block. A conversion
  // that stopped at the first NUL would give only two.
  const std::vector<Case> cases = {
      {"", std::string(1, '\0')},
      {"\xC3\xA9", std::string("\xC3\xA9\0", 3)},
      {std::string("a\0b", 3), std::string("a\0b\0", 4)},
  };
  for (const auto& c : cases) {
    char* block = MarshalString(c.text, kCounting);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(Block(block), c.block);
    Free(block);
  }
}

TEST_F(MarshalTest, KeyListJoinsWithLineFeeds) {
  // An empty list gives null without allocating, which keeps it apart from a list holding one
  // empty text.
  EXPECT_EQ(MarshalStringListResult({}, kCounting), nullptr);
  EXPECT_EQ(CountingHeap::allocations, 0);
  const std::vector<std::vector<std::string>> lists = {{"a"}, {"a", "", "c"}};
  // An empty element keeps its place: a, nothing, c becomes a, two line feeds, c and the NUL, five
  // bytes in all.
  const std::vector<std::string> joined = {std::string("a\0", 2), std::string("a\n\nc\0", 5)};
  for (std::size_t i = 0; i < lists.size(); ++i) {
    char* block = MarshalStringListResult(lists[i], kCounting);
    EXPECT_EQ(Block(block), joined[i]);
    Free(block);
  }
}

TEST_F(MarshalTest, EmptyCollectionsAllocateNothing) {
  NativeStringList list = MarshalStringList({}, kCounting);
  NativeDictionary dictionary = MarshalDictionary(FieldMap{}, kCounting);
  EXPECT_EQ(list.Items, nullptr);
  EXPECT_EQ(list.Count, 0);
  EXPECT_EQ(dictionary.Pairs, nullptr);
  EXPECT_EQ(dictionary.Count, 0);
  EXPECT_EQ(CountingHeap::allocations, 0);
}

TEST_F(MarshalTest, ListAndDictionaryKeepOrder) {
  const std::vector<std::string> texts = {"x", "", "z"};
  NativeStringList list = MarshalStringList(texts, kCounting);
  ASSERT_EQ(list.Count, 3);
  // The array has room for the three pointers and no closing null entry; Count alone tells where
  // it ends.
  EXPECT_EQ(CountingHeap::live.at(list.Items), 3 * sizeof(char*));
  for (int i = 0; i < 3; ++i) EXPECT_STREQ(list.Items[i], texts[i].c_str());
  ReleaseStringList(list, kCounting);

  // The keys are given out of alphabetical order, so a conversion that sorted them would fail.
  const FieldMap fields{{"b", "2"}, {"a", "1"}};
  NativeDictionary dictionary = MarshalDictionary(fields, kCounting);
  ASSERT_EQ(dictionary.Count, 2);
  EXPECT_EQ(CountingHeap::live.at(dictionary.Pairs), 2 * sizeof(NativeKeyValuePair));
  EXPECT_STREQ(dictionary.Pairs[0].Key, "b");
  EXPECT_STREQ(dictionary.Pairs[0].Value, "2");
  EXPECT_STREQ(dictionary.Pairs[1].Key, "a");
  EXPECT_STREQ(dictionary.Pairs[1].Value, "1");
  ReleaseDictionary(dictionary, kCounting);
}

// Every allocation of a conversion refused in turn: each throws bad_alloc and leaves nothing.
TEST_F(MarshalTest, RefusedAllocationPartWayLeavesNothing) {
  const std::vector<std::string> texts = {"a", "b", "c"};
  const FieldMap fields{{"f", "1"}, {"g", "2"}};
  struct Conversion {
    const char* name;
    // Allocations made by a conversion that succeeds. Three texts take 4, one for the array and
    // one for each text; two fields take 5, one for the pairs and two for each field.
    int allocations;
    void (*run)(const std::vector<std::string>&, const FieldMap&);
  };
  const std::vector<Conversion> conversions = {
      {"text", 1, [](auto& t, auto&) { Free(MarshalString(t[0], kCounting)); }},
      {"key list", 1, [](auto& t, auto&) { Free(MarshalStringListResult(t, kCounting)); }},
      {"string list", 4,
       [](auto& t, auto&) { ReleaseStringList(MarshalStringList(t, kCounting), kCounting); }},
      {"dictionary", 5,
       [](auto&, auto& f) { ReleaseDictionary(MarshalDictionary(f, kCounting), kCounting); }},
  };
  for (const auto& conversion : conversions) {
    // The last round goes one past the final allocation, so nothing is refused. It confirms the
    // count in the table, and with it that the earlier rounds refused every allocation there is.
    for (int fail = 0; fail <= conversion.allocations; ++fail) {
      SCOPED_TRACE(std::string(conversion.name) + ", refusing allocation " + std::to_string(fail));
      CountingHeap::Reset(fail);
      if (fail < conversion.allocations) {
        EXPECT_THROW(conversion.run(texts, fields), std::bad_alloc);
      } else {
        EXPECT_NO_THROW(conversion.run(texts, fields));
        EXPECT_EQ(CountingHeap::allocations, conversion.allocations);
      }
      // Checked in each round because the next Reset would wipe the evidence.
      EXPECT_TRUE(CountingHeap::live.empty());
    }
  }
}

TEST_F(MarshalTest, ReleaseSkipsWhatIsNotThere) {
  // No array, or a count below 1: nothing is released, not even the array.
  char** items = static_cast<char**>(CountingHeap::Allocate(2 * sizeof(char*)));
  ReleaseStringList(NativeStringList{nullptr, 5}, kCounting);
  ReleaseStringList(NativeStringList{items, 0}, kCounting);
  ReleaseStringList(NativeStringList{items, -1}, kCounting);
  EXPECT_EQ(CountingHeap::live.size(), 1u);
  // Null elements are skipped; the others and the array go.
  items[0] = MarshalString("a", kCounting);
  items[1] = nullptr;
  // A null element handed to the heap would fail the assertion in Release, so this shows that it
  // is skipped. TearDown shows that the text and the array are gone.
  ReleaseStringList(NativeStringList{items, 2}, kCounting);

  auto* pairs =
      static_cast<NativeKeyValuePair*>(CountingHeap::Allocate(sizeof(NativeKeyValuePair)));
  ReleaseDictionary(NativeDictionary{pairs, 0}, kCounting);
  EXPECT_EQ(CountingHeap::live.size(), 1u);
  pairs[0].Key = nullptr;
  pairs[0].Value = MarshalString("v", kCounting);
  // Key and value are judged separately: the null key must not keep the value from being released.
  ReleaseDictionary(NativeDictionary{pairs, 1}, kCounting);
}

}  // namespace
}  // namespace corvane::capi
