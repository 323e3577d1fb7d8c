/* Every row of the wire table against a scripted server: the exact request bytes and the
 * result. A PING after the call fences the recording: the server has seen everything before
 * it once its answer is back. */
#include <stdio.h>
#include <string.h>

#include "check.h"
#include "fixture.h"
#include "suites.h"
#include "wire_cases.h"

/* Turns each table row into a script for a fresh server, makes the row's call through a fresh
   client, and compares the result and the recorded bytes with the row. RunCase derives the script
   from the row itself: CountLines tells how many CRLF-ended lines the server must await before it
   answers. Rows share no server or client, so one failing row cannot disturb the next, and the
   check context names the row at fault. */
static size_t CountLines(const char* bytes) {
  size_t lines = 0;
  const char* at = bytes;
  while ((at = strstr(at, "\r\n")) != NULL) {
    ++lines;
    at += 2;
  }
  return lines;
}

static void RunCase(const WireCase* row) {
  /* Six steps is the longest script: await the request, send the reply, await PING, send PONG,
     await QUIT, close. A row with an empty request or a NULL reply leaves out that step. */
  FixtureStep script[6];
  size_t steps = 0;
  char expected[512];
  FixtureServer* server;
  ClientHandle handle;
  Shown shown;
  char* fence;

  memset(script, 0, sizeof script);
  if (row->request[0] != '\0') {
    script[steps].kind = FIXTURE_AWAIT_LINES;
    script[steps++].count = CountLines(row->request);
  }
  if (row->reply != NULL) {
    script[steps].kind = FIXTURE_SEND;
    script[steps++].bytes = row->reply;
  }
  script[steps].kind = FIXTURE_AWAIT_LINES;
  script[steps++].count = 1;
  script[steps].kind = FIXTURE_SEND;
  script[steps++].bytes = "+PONG\r\n";
  script[steps].kind = FIXTURE_AWAIT_LINES;
  script[steps++].count = 1;
  script[steps].kind = FIXTURE_CLOSE;
  script[steps++].bytes = NULL;

  server = FixtureScriptedServer(script, steps);
  REQUIRE_SERVER(server);
  handle = CreateClient(FixtureHost(server), FixturePort(server));
  if (CHECK(handle != NULL)) {
    row->call(handle, &shown);
    CHECK_TEXT(shown.text, row->result);
    fence = NativeExecuteCommand(handle, "PING", NULL);
    CHECK_TEXT(fence, "+PONG\r\n");
    NativeFreeString(fence);
    snprintf(expected, sizeof expected, "%sPING\r\n", row->request);
    CHECK_TEXT(FixtureReceived(server, 0), expected);
    DestroyClient(handle);
    /* Destroying the client adds QUIT, the line the last await step is there for. */
    snprintf(expected, sizeof expected, "%sPING\r\nQUIT\r\n", row->request);
    CHECK_TEXT(FixtureWaitForPeerClose(server, 0), expected);
  }
  FixtureStop(server);
}

void TestWireCases(void) {
  size_t i;
  for (i = 0; i < kWireCaseCount; ++i) {
    SetCheckContext(kWireCases[i].name);
    RunCase(&kWireCases[i]);
  }
  SetCheckContext(NULL);
}
