/* Handles: the neutral result of every entry point for values that name no client, with no
 * traffic; CreateClient and DestroyClient; failures inside the client core. */
#include <stdint.h>
#include <string.h>

#include "check.h"
#include "fixture.h"
#include "servers.h"
#include "suites.h"
#include "wire_cases.h"

void TestNeutralResults(void) {
  FixtureServer* server = StartPongServer();
  ClientHandle destroyed, live;
  ClientHandle absent[4];
  int local = 0;
  size_t row, which;
  Shown shown;
  char* fence;
  NativeStringList noItems = {NULL, 5};
  NativeDictionary noPairs = {NULL, 5};

  REQUIRE_SERVER(server);
  destroyed = Connect(server);
  CHECK(destroyed != NULL);
  DestroyClient(destroyed);
  CHECK_TEXT(FixtureWaitForPeerClose(server, 0), "QUIT\r\n");
  live = Connect(server);
  CHECK(live != NULL);

  absent[0] = NULL;
  absent[1] = destroyed;
  absent[2] = (ClientHandle)((uintptr_t)live + 1); /* not handed out (yet) */
  absent[3] = (ClientHandle)(void*)&local;         /* an address, not a handle */
  for (which = 0; which < 4; ++which) {
    for (row = 0; row < kWireCaseCount; ++row) {
      SetCheckContext(kWireCases[row].name);
      kWireCases[row].call(absent[which], &shown);
      CHECK_TEXT(shown.text, kWireCases[row].neutral);
    }
    SetCheckContext(NULL);
    DestroyClient(absent[which]);
  }

  /* The release functions ignore the empty forms. */
  NativeFreeString(NULL);
  NativeFreeStringList(noItems);
  NativeFreeDictionary(noPairs);

  /* Nothing reached the live client's connection or the ended one, and nothing connected. */
  fence = NativeExecuteCommand(live, "PING", NULL);
  CHECK_TEXT(fence, "+PONG\r\n");
  NativeFreeString(fence);
  CHECK_TEXT(FixtureReceived(server, 1), "PING\r\n");
  CHECK_TEXT(FixtureReceived(server, 0), "QUIT\r\n");
  CHECK_INT((long long)FixtureConnectionCount(server), 2);
  DestroyClient(live);
  FixtureStop(server);
}

void TestCreateAndDestroy(void) {
  FixtureServer* server = StartPongServer();
  ClientHandle handle;
  char* reply;

  REQUIRE_SERVER(server);
  /* None of these may connect: the one client after them is the server's first connection. */
  CHECK(CreateClient(FixtureHost(server), -1) == NULL);
  CHECK(CreateClient(FixtureHost(server), 65536) == NULL);
  CHECK(CreateClient("", FixturePort(server)) == NULL);
  CHECK(CreateClient("127.0.0.1", FixtureClosedPort()) == NULL);
  DestroyClient(NULL);

  /* A null host is the loopback address, where the scripted server listens. */
  handle = CreateClient(NULL, FixturePort(server));
  if (CHECK(handle != NULL)) {
    reply = NativeExecuteCommand(handle, "PING", NULL);
    CHECK_TEXT(reply, "+PONG\r\n");
    NativeFreeString(reply);
    CHECK_INT((long long)FixtureConnectionCount(server), 1);
    DestroyClient(handle);
    CHECK_TEXT(FixtureWaitForPeerClose(server, 0), "PING\r\nQUIT\r\n");
    /* A second DestroyClient with the same value does nothing. */
    DestroyClient(handle);
    CHECK_INT(NativeGetBatchSize(handle), 0);
  }
  FixtureStop(server);
}

void TestFailuresGiveNeutralResults(void) {
  static const FixtureStep resetting[] = {{FIXTURE_AWAIT_LINES, NULL, 1}, {FIXTURE_RESET, NULL, 0}};
  static const FixtureStep closing[] = {{FIXTURE_AWAIT_LINES, NULL, 1}, {FIXTURE_CLOSE, NULL, 0}};
  FixtureServer* server = FixtureScriptedServer(resetting, 2);
  ClientHandle handle;
  char* text;

  REQUIRE_SERVER(server);
  handle = Connect(server);
  if (CHECK(handle != NULL)) {
    /* A failed read is a failure (NULL), not a foreign reply (an empty text). */
    CHECK(NativeStringGet(handle, "k") == NULL);
    /* From then on the client is not connected; the handle stays live. */
    CHECK_INT(NativeStringSet(handle, "k", "v"), 0);
    CHECK(NativeExecuteCommand(handle, "get", "k") == NULL);
    CHECK(NativeKeys(handle, NULL) == NULL);
    CHECK_INT(NativeGetBatchSize(handle), 1000);
    DestroyClient(handle);
    CHECK_INT(NativeGetBatchSize(handle), 0);
  }
  FixtureStop(server);

  /* A server that closes gives the empty reply: an empty text, not NULL. */
  server = FixtureScriptedServer(closing, 2);
  REQUIRE_SERVER(server);
  handle = Connect(server);
  if (CHECK(handle != NULL)) {
    text = NativeExecuteCommand(handle, "get", "k");
    CHECK_TEXT(text, "");
    NativeFreeString(text);
    DestroyClient(handle);
  }
  FixtureStop(server);
}
