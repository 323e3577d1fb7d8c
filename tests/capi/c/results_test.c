/* What crosses the boundary: results that outlive their client, and booleans that are 0 or 1
 * in the whole return register. */
#include <stdint.h>
#include <string.h>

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

/* The boolean entry points seen as returning 32 bits: the upper bits must be zero too. Calling
 * through another function type is how a foreign caller that reads the whole register sees
 * them. */
typedef void (*AnyFunction)(void);
typedef uint32_t (*WideText)(ClientHandle, const char*);
typedef uint32_t (*WideText2)(ClientHandle, const char*, const char*);
typedef uint32_t (*WideText3)(ClientHandle, const char*, const char*, const char*);
typedef uint32_t (*WideIntText)(ClientHandle, const char*, int32_t, const char*);
typedef uint32_t (*WideIntInt)(ClientHandle, const char*, int32_t, int32_t);
typedef uint32_t (*WideByte)(ClientHandle, uint8_t);
typedef uint32_t (*WideInt)(ClientHandle, int32_t);
typedef uint32_t (*WideNone)(ClientHandle);

/* Through a volatile, so that the compiler cannot see which function it calls. */
static AnyFunction Opaque(AnyFunction function) {
  AnyFunction volatile hidden = function;
  return hidden;
}
#define WIDE(type, function) ((type)Opaque((AnyFunction)(function)))

static void CheckBooleans(ClientHandle h, uint32_t expected) {
  CHECK_INT(WIDE(WideText, NativeAuthenticate)(h, "pw"), expected);
  CHECK_INT(WIDE(WideText2, NativeStringSet)(h, "k", "v"), expected);
  CHECK_INT(WIDE(WideIntText, NativeListSet)(h, "L", 0, "v"), expected);
  CHECK_INT(WIDE(WideIntInt, NativeListTrim)(h, "L", 0, 1), expected);
  CHECK_INT(WIDE(WideText3, NativeHashSet)(h, "H", "f", "v"), expected);
  CHECK_INT(WIDE(WideText2, NativeHashDelete)(h, "H", "f"), expected);
  CHECK_INT(WIDE(WideText2, NativeHashFieldExists)(h, "H", "f"), expected);
  CHECK_INT(WIDE(WideText2, NativeHashMultiSet)(h, "H", "f v"), expected);
  CHECK_INT(WIDE(WideByte, NativeSetPipelineMode)(h, 1), expected);
  CHECK_INT(WIDE(WideNone, NativeIsPipelineMode)(h), expected);
  CHECK_INT(WIDE(WideInt, NativeSetBatchSize)(h, 5), expected);
}

void TestBooleanRegister(void) {
  static const char* const replies[] = {"+OK\r\n", "+OK\r\n", "+OK\r\n", "+OK\r\n",
                                        ":1\r\n",  ":1\r\n",  ":1\r\n",  "+OK\r\n"};
  FixtureServer* server = StartReplyServer(replies, NULL, 8);
  ClientHandle handle;

  REQUIRE_SERVER(server);
  handle = Connect(server);
  if (CHECK(handle != NULL)) {
    CheckBooleans(handle, 1);
    DestroyClient(handle);
  }
  CheckBooleans(NULL, 0);
  CheckBooleans(handle, 0);
  FixtureStop(server);
}
