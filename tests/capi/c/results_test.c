/* What crosses the boundary: results that outlive their client. */

#include "check.h"
#include "fixture.h"
#include "servers.h"
#include "suites.h"

void TestResultsOutliveClient(void) {
  static const char* const replies[] = {"+v\r\n", "*2\r\n+a\r\n+b\r\n", "*2\r\n+f\r\n+g\r\n",
                                        "+k1\nk2\r\n"};
  FixtureServer* server = StartReplyServer(replies, NULL, 4);
  ClientHandle handle;
  char* value;
  char* keys;
  NativeStringList list;
  NativeDictionary dictionary;

  REQUIRE_SERVER(server);
  handle = Connect(server);
  if (!CHECK(handle != NULL)) {
    FixtureStop(server);
    return;
  }
  value = NativeStringGet(handle, "k");
  list = NativeListRange(handle, "L", 0, -1);
  dictionary = NativeHashGetAll(handle, "H");
  keys = NativeKeys(handle, "*");
  DestroyClient(handle);
  FixtureStop(server);

  CHECK_TEXT(value, "v");
  CHECK_TEXT(keys, "k1\nk2");
  if (CHECK_INT(list.Count, 2)) {
    CHECK_TEXT(list.Items[0], "a");
    CHECK_TEXT(list.Items[1], "b");
  }
  if (CHECK_INT(dictionary.Count, 1)) {
    CHECK_TEXT(dictionary.Pairs[0].Key, "f");
    CHECK_TEXT(dictionary.Pairs[0].Value, "g");
  }
  NativeFreeString(value);
  NativeFreeString(keys);
  NativeFreeStringList(list);
  NativeFreeDictionary(dictionary);
}
