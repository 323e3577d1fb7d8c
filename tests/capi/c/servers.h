/* Clients of the scripted servers, shared by the C tests. */
#ifndef CORVANE_TESTS_CAPI_SERVERS_H
#define CORVANE_TESTS_CAPI_SERVERS_H

#include <corvane.h>

#include "fixture.h"
#include "show.h"

/* CreateClient on the server's address. */
ClientHandle Connect(const FixtureServer* server);

/* A scripted reply server with one client connected to it. */
typedef struct {
  FixtureServer* server;
  ClientHandle client;
} Session;
/* 1 when both stand; else 0 after a failed check, with nothing left to close. */
int OpenSession(Session* session, const char* const* replies, const size_t* lines, size_t count,
                const char* file, int line);
void CloseSession(Session* session);
#define OPEN_SESSION(session, replies, lines, count) \
  OpenSession((session), (replies), (lines), (count), __FILE__, __LINE__)

/* Checks the reply text of NativeExecuteCommand and the value of NativeStringGet. */
void CheckExecAt(ClientHandle h, const char* command, const char* arguments, const char* expected,
                 const char* file, int line);
void CheckGetAt(ClientHandle h, const char* key, const char* expected, const char* file, int line);
#define CHECK_EXEC(h, command, arguments, expected) \
  CheckExecAt((h), (command), (arguments), (expected), __FILE__, __LINE__)
#define CHECK_GET(h, key, expected) CheckGetAt((h), (key), (expected), __FILE__, __LINE__)

#endif
