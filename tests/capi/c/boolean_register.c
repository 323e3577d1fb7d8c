/* The boolean entry points as a caller sees them that reads the whole 32-bit return register.
 * This file declares them itself, with a 32-bit result, instead of including corvane.h; both
 * true and false must arrive as 0 or 1 in all 32 bits. */
#include <stddef.h>
#include <stdint.h>

#include "check.h"
#include "fixture.h"
#include "suites.h"

typedef void* Handle; /* pointer-sized, as the header's handle */

Handle CreateClient(const char* host, int32_t port);
void DestroyClient(Handle handle);
uint32_t NativeAuthenticate(Handle handle, const char* password);
uint32_t NativeStringSet(Handle handle, const char* key, const char* value);
uint32_t NativeListSet(Handle handle, const char* key, int32_t index, const char* value);
uint32_t NativeListTrim(Handle handle, const char* key, int32_t start, int32_t stop);
uint32_t NativeHashSet(Handle handle, const char* key, const char* field, const char* value);
uint32_t NativeHashDelete(Handle handle, const char* key, const char* field);
uint32_t NativeHashFieldExists(Handle handle, const char* key, const char* field);
uint32_t NativeHashMultiSet(Handle handle, const char* key, const char* fieldsAndValues);
uint32_t NativeSetPipelineMode(Handle handle, uint8_t enabled);
uint32_t NativeIsPipelineMode(Handle handle);
uint32_t NativeSetBatchSize(Handle handle, int32_t size);

/* One call of an entry point with fixed arguments. */
typedef uint32_t (*BooleanCall)(Handle h);
#define CALL(name, function, ...)    \
  static uint32_t name(Handle h) {   \
    return function(h, __VA_ARGS__); \
  }
CALL(Authenticate, NativeAuthenticate, "pw")
CALL(StringSet, NativeStringSet, "k", "v")
CALL(ListSet, NativeListSet, "L", 0, "v")
CALL(ListTrim, NativeListTrim, "L", 0, 1)
CALL(HashSet, NativeHashSet, "H", "f", "v")
CALL(HashDelete, NativeHashDelete, "H", "f")
CALL(HashFieldExists, NativeHashFieldExists, "H", "f")
CALL(HashMultiSet, NativeHashMultiSet, "H", "f v")
/* An odd count of pieces is refused before anything is sent. */
CALL(HashMultiSetOdd, NativeHashMultiSet, "H", "f v g")
CALL(SetPipelineModeOff, NativeSetPipelineMode, 0)
CALL(SetBatchSize5, NativeSetBatchSize, 5)
CALL(SetBatchSize0, NativeSetBatchSize, 0)
#undef CALL

/* Pipelining is left off, so that later calls are not queued. */
static uint32_t SetPipelineModeOn(Handle h) {
  uint32_t result = NativeSetPipelineMode(h, 1);
  NativeSetPipelineMode(h, 0);
  return result;
}
static uint32_t IsPipelineModeOn(Handle h) {
  uint32_t result;
  NativeSetPipelineMode(h, 1);
  result = NativeIsPipelineMode(h);
  NativeSetPipelineMode(h, 0);
  return result;
}
static uint32_t IsPipelineModeOff(Handle h) {
  return NativeIsPipelineMode(h);
}

typedef struct {
  const char* name;
  BooleanCall call;
  /* The server's answer that makes the result true, then false: "" when the call sends
   * nothing, NULL when a connected client cannot give that result. */
  const char* whenTrue;
  const char* whenFalse;
} BooleanCase;

static const BooleanCase kCases[] = {
    {"NativeAuthenticate", Authenticate, "+OK\r\n", "-ERR invalid password\r\n"},
    {"NativeStringSet", StringSet, "+OK\r\n", "-ERR no\r\n"},
    {"NativeListSet", ListSet, "+OK\r\n", "-ERR no such key\r\n"},
    {"NativeListTrim", ListTrim, "+OK\r\n", "-ERR wrong type\r\n"},
    {"NativeHashSet", HashSet, ":1\r\n", ":0\r\n"},
    {"NativeHashDelete", HashDelete, ":1\r\n", ":0\r\n"},
    {"NativeHashFieldExists", HashFieldExists, ":1\r\n", ":0\r\n"},
    {"NativeHashMultiSet", HashMultiSet, "+OK\r\n", "-ERR wrong type\r\n"},
    {"NativeHashMultiSet, odd pieces", HashMultiSetOdd, NULL, ""},
    {"NativeSetPipelineMode(1)", SetPipelineModeOn, "", NULL},
    {"NativeSetPipelineMode(0)", SetPipelineModeOff, "", NULL},
    {"NativeIsPipelineMode, on", IsPipelineModeOn, "", NULL},
    {"NativeIsPipelineMode, off", IsPipelineModeOff, NULL, ""},
    {"NativeSetBatchSize(5)", SetBatchSize5, "", NULL},
    {"NativeSetBatchSize(0)", SetBatchSize0, NULL, ""},
};
enum { kCaseCount = sizeof kCases / sizeof kCases[0] };

static const char* Reply(const BooleanCase* c, int truth) {
  return truth ? c->whenTrue : c->whenFalse;
}

/* Every case whose result a connected client can give: the true ones, then the false ones. */
static void CheckConnected(void) {
  const char* replies[2 * kCaseCount];
  size_t count = 0;
  int truth, i;
  FixtureServer* server;
  Handle h;

  for (truth = 1; truth >= 0; --truth) {
    for (i = 0; i < kCaseCount; ++i) {
      const char* reply = Reply(&kCases[i], truth);
      if (reply != NULL && reply[0] != '\0') replies[count++] = reply;
    }
  }
  server = StartReplyServer(replies, NULL, count);
  REQUIRE_SERVER(server);
  h = CreateClient(FixtureHost(server), FixturePort(server));
  if (CHECK(h != NULL)) {
    for (truth = 1; truth >= 0; --truth) {
      for (i = 0; i < kCaseCount; ++i) {
        if (Reply(&kCases[i], truth) == NULL) continue;
        SetCheckContext(kCases[i].name);
        CHECK_INT(kCases[i].call(h), truth);
      }
    }
    SetCheckContext(NULL);
    DestroyClient(h);
  }
  FixtureStop(server);
}

/* The neutral false: no client, whatever the arguments. */
static void CheckNeutral(Handle h) {
  int i;
  for (i = 0; i < kCaseCount; ++i) {
    SetCheckContext(kCases[i].name);
    CHECK_INT(kCases[i].call(h), 0);
  }
  SetCheckContext(NULL);
}

void TestBooleanRegister(void) {
  FixtureServer* server = StartPongServer();
  Handle ended;

  CheckConnected();
  CheckNeutral(NULL);
  REQUIRE_SERVER(server);
  ended = CreateClient(FixtureHost(server), FixturePort(server));
  if (CHECK(ended != NULL)) {
    DestroyClient(ended);
    CheckNeutral(ended);
  }
  FixtureStop(server);
}
