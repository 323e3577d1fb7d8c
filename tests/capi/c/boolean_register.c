/* The boolean entry points as a caller sees them that reads the whole 32-bit return register,
 * as a foreign-function interface declaring them with a 32-bit result does: each is looked up
 * by name and called through that type. (Declaring them again here with it would clash with
 * corvane.h's declarations in this program.) Both true and false must arrive as 0 or 1 in all
 * 32 bits. */
#include <corvane.h>
#include <dlfcn.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "check.h"
#include "fixture.h"
#include "suites.h"

/* The address of an entry point in the running program; there is no test without it. */
static void* EntryPoint(const char* name) {
  void* program = dlopen(NULL, RTLD_NOW);
  void* address = program != NULL ? dlsym(program, name) : NULL;
  if (program != NULL) dlclose(program);
  if (address == NULL) {
    fprintf(stderr, "%s is not in the program\n", name);
    abort();
  }
  return address;
}

/* One call of an entry point with fixed arguments, its result read as 32 bits. */
typedef uint32_t (*BooleanCall)(ClientHandle h);
#define CALL(name, function, parameters, arguments) \
  static uint32_t name(ClientHandle h) {            \
    uint32_t(*wide) parameters;                     \
    void* address = EntryPoint(#function);          \
    memcpy(&wide, &address, sizeof wide);           \
    return wide arguments;                          \
  }
CALL(Authenticate, NativeAuthenticate, (ClientHandle, const char*), (h, "pw"))
CALL(StringSet, NativeStringSet, (ClientHandle, const char*, const char*), (h, "k", "v"))
CALL(ListSet, NativeListSet, (ClientHandle, const char*, int32_t, const char*), (h, "L", 0, "v"))
CALL(ListTrim, NativeListTrim, (ClientHandle, const char*, int32_t, int32_t), (h, "L", 0, 1))
CALL(HashSet, NativeHashSet, (ClientHandle, const char*, const char*, const char*),
     (h, "H", "f", "v"))
CALL(HashDelete, NativeHashDelete, (ClientHandle, const char*, const char*), (h, "H", "f"))
CALL(HashFieldExists, NativeHashFieldExists, (ClientHandle, const char*, const char*),
     (h, "H", "f"))
CALL(HashMultiSet, NativeHashMultiSet, (ClientHandle, const char*, const char*), (h, "H", "f v"))
/* An odd count of pieces is refused before anything is sent. */
CALL(HashMultiSetOdd, NativeHashMultiSet, (ClientHandle, const char*, const char*),
     (h, "H", "f v g"))
CALL(SetPipelineMode1, NativeSetPipelineMode, (ClientHandle, uint8_t), (h, 1))
CALL(SetPipelineModeOff, NativeSetPipelineMode, (ClientHandle, uint8_t), (h, 0))
CALL(IsPipelineMode, NativeIsPipelineMode, (ClientHandle), (h))
CALL(SetBatchSize5, NativeSetBatchSize, (ClientHandle, int32_t), (h, 5))
CALL(SetBatchSize0, NativeSetBatchSize, (ClientHandle, int32_t), (h, 0))
#undef CALL

/* Pipelining is left off, so that later calls are not queued. */
static uint32_t SetPipelineModeOn(ClientHandle h) {
  uint32_t result = SetPipelineMode1(h);
  NativeSetPipelineMode(h, 0);
  return result;
}
static uint32_t IsPipelineModeOn(ClientHandle h) {
  uint32_t result;
  NativeSetPipelineMode(h, 1);
  result = IsPipelineMode(h);
  NativeSetPipelineMode(h, 0);
  return result;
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
    {"NativeIsPipelineMode, off", IsPipelineMode, NULL, ""},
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
  ClientHandle h;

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
static void CheckNeutral(ClientHandle h) {
  int i;
  for (i = 0; i < kCaseCount; ++i) {
    SetCheckContext(kCases[i].name);
    CHECK_INT(kCases[i].call(h), 0);
  }
  SetCheckContext(NULL);
}

void TestBooleanRegister(void) {
  FixtureServer* server = StartPongServer();
  ClientHandle ended;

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
