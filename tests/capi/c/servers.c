/*
 * Turns lists of replies into scripts of steps that the fixture server plays: wait for a number of
 * lines, then send some bytes. On top of that it opens and closes sessions of one server and one
 * client, and wraps the common pattern of call, compare and free. The check helpers take the
 * caller's file and line, so a failure points at the test and not at this code.
 */
#include "servers.h"

#include <stdlib.h>
#include <string.h>

/* Answers 64 lines, one +PONG each; the script has nothing for a 65th. */
FixtureServer* StartPongServer(void) {
  enum { kRounds = 64 };
  FixtureStep script[2 * kRounds];
  size_t i;
  memset(script, 0, sizeof script);
  for (i = 0; i < kRounds; ++i) {
    script[2 * i].kind = FIXTURE_AWAIT_LINES;
    script[2 * i].count = 1;
    script[2 * i + 1].kind = FIXTURE_SEND;
    script[2 * i + 1].bytes = "+PONG\r\n";
  }
  return FixtureScriptedServer(script, 2 * kRounds);
}

FixtureServer* StartReplyServer(const char* const* replies, const size_t* lines, size_t count) {
  /* Two steps per reply, plus a final wait and close. Two replies give six steps: wait, send,
     wait, send, wait, close. */
  FixtureStep* script = calloc(2 * count + 2, sizeof *script);
  FixtureServer* server;
  size_t i;
  if (script == NULL) return NULL;
  for (i = 0; i < count; ++i) {
    script[2 * i].kind = FIXTURE_AWAIT_LINES;
    script[2 * i].count = lines == NULL ? 1 : lines[i];
    script[2 * i + 1].kind = FIXTURE_SEND;
    script[2 * i + 1].bytes = replies[i];
  }
  script[2 * count].kind = FIXTURE_AWAIT_LINES;
  script[2 * count].count = 1;
  script[2 * count + 1].kind = FIXTURE_CLOSE;
  server = FixtureScriptedServer(script, 2 * count + 2);
  free(script);
  return server;
}

ClientHandle Connect(const FixtureServer* server) {
  return CreateClient(FixtureHost(server), FixturePort(server));
}

int OpenSession(Session* session, const char* const* replies, const size_t* lines, size_t count,
                const char* file, int line) {
  session->server = StartReplyServer(replies, lines, count);
  session->client = NULL;
  if (!CheckServer(session->server, file, line)) return 0;
  session->client = Connect(session->server);
  if (CheckTrue(session->client != NULL, "CreateClient", file, line)) return 1;
  FixtureStop(session->server);
  return 0;
}

/* The client goes first, so that its QUIT can meet the script's final wait. */
void CloseSession(Session* session) {
  DestroyClient(session->client);
  FixtureStop(session->server);
}

void CheckExecAt(ClientHandle h, const char* command, const char* arguments, const char* expected,
                 const char* file, int line) {
  char* reply = NativeExecuteCommand(h, command, arguments);
  CheckTexts(reply, expected, "NativeExecuteCommand", file, line);
  NativeFreeString(reply);
}

void CheckGetAt(ClientHandle h, const char* key, const char* expected, const char* file, int line) {
  char* value = NativeStringGet(h, key);
  CheckTexts(value, expected, "NativeStringGet", file, line);
  NativeFreeString(value);
}
