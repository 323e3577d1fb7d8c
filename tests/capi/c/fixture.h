/* Servers for the C tests: the scripted server (records every byte per connection, answers
 * by script) and the test server process, reachable from C. Implemented over the C++ test
 * fixtures. */
#ifndef CORVANE_TESTS_CAPI_FIXTURE_H
#define CORVANE_TESTS_CAPI_FIXTURE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
  FIXTURE_AWAIT_LINES, /* wait for `count` more request lines */
  FIXTURE_SEND,        /* write `bytes` */
  FIXTURE_CLOSE,       /* close the connection */
  FIXTURE_RESET,       /* reset the connection */
  FIXTURE_PAUSE        /* read nothing for `count` milliseconds, or until the server stops */
} FixtureStepKind;

typedef struct {
  FixtureStepKind kind;
  const char* bytes;
  size_t count;
} FixtureStep;

typedef struct FixtureServer FixtureServer;

/* A scripted server on 127.0.0.1; every connection runs the same script. */
FixtureServer* FixtureScriptedServer(const FixtureStep* steps, size_t count);
/* The test server process; password NULL or "" for none. NULL when it cannot start. */
FixtureServer* FixtureTestServer(const char* password);
void FixtureStop(FixtureServer* server);

const char* FixtureHost(const FixtureServer* server);
int32_t FixturePort(const FixtureServer* server);

/* Scripted server only. The texts stay valid until the next call with the same server. */
const char* FixtureReceived(FixtureServer* server, size_t connection);
const char* FixtureWaitForReceived(FixtureServer* server, size_t minBytes, size_t connection);
const char* FixtureWaitForPeerClose(FixtureServer* server, size_t connection);
size_t FixtureConnectionCount(FixtureServer* server);

/* Scripts shared by the C tests (servers.c). A scripted server that answers every request line
 * with +PONG, forever. */
FixtureServer* StartPongServer(void);
/* A scripted server that answers each of the given replies in turn, one per awaited group of
 * `lines[i]` request lines (NULL: one each), then closes when the next line (the QUIT)
 * arrives. */
FixtureServer* StartReplyServer(const char* const* replies, const size_t* lines, size_t count);

/* A loopback listener whose backlog is full: one connection waits in its queue, never taken,
 * so the SYNs of any further connect are dropped and that connect waits. No script: the
 * received-text functions do not apply. */
FixtureServer* FixtureFullListener(void);

/* A loopback port where nothing listens. */
int32_t FixtureClosedPort(void);

#ifdef __cplusplus
}
#endif

#endif
