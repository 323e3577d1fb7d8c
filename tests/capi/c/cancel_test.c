/* Cancelling a thread blocked in an entry point (pthread_cancel, deferred): the thread ends as
 * cancelled and the process goes on; the handle's connection is given up, so later calls get
 * their neutral result and DestroyClient waits for nothing; no descriptor is left open. */
#define _GNU_SOURCE /* syscall(SYS_gettid) */
#include <dirent.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include "check.h"
#include "fixture.h"
#include "servers.h"
#include "stalled_resolver.h"
#include "suites.h"

typedef struct {
  ClientHandle handle;
  FixtureServer* server;
} Scene;

typedef struct {
  const char* name;
  FixtureServer* (*start)(void);
  void (*call)(Scene* scene); /* on the thread that is cancelled; never returns */
  long blockedIn;             /* the system call it waits in when cancelled */
  int hasClient;              /* a client stands before the call */
  const char* received;       /* what the server received in the end; NULL: not checked */
} CancelCase;

/* More than the socket buffers of both ends hold while the server reads nothing. */
enum { kLargeValue = 16 << 20 };

static FixtureServer* SilentServer(void) {
  static const FixtureStep script[] = {{FIXTURE_AWAIT_LINES, NULL, 1}};
  return FixtureScriptedServer(script, 1);
}

static FixtureServer* DeafServer(void) {
  static const FixtureStep script[] = {{FIXTURE_PAUSE, NULL, 3600000}};
  return FixtureScriptedServer(script, 1);
}

static void CallStringGet(Scene* scene) {
  NativeFreeString(NativeStringGet(scene->handle, "k"));
}

/* Keys has a catch-all of its own inside the client. */
static void CallKeys(Scene* scene) {
  NativeFreeString(NativeKeys(scene->handle, NULL));
}

static void CallLargeSet(Scene* scene) {
  char* value = malloc(kLargeValue + 1);
  if (value == NULL) return;
  memset(value, 'v', kLargeValue);
  value[kLargeValue] = '\0';
  /* Released by the cleanup handler, as the call never returns. */
  pthread_cleanup_push(free, value);
  NativeStringSet(scene->handle, "k", value);
  pthread_cleanup_pop(1);
}

static void CallCreate(Scene* scene) {
  scene->handle = CreateClient(FixtureHost(scene->server), FixturePort(scene->server));
}

static void CallDestroy(Scene* scene) {
  DestroyClient(scene->handle);
}

/* Under .invalid, so that no name service may know it. */
static void CallResolve(Scene* scene) {
  scene->handle = CreateClient("stalled.invalid", FixturePort(scene->server));
}

#ifdef SYS_poll
#define CANCEL_POLL SYS_poll
#else
#define CANCEL_POLL SYS_ppoll
#endif

static const CancelCase kCancelCases[] = {
    {"read: StringGet, the server never answers", SilentServer, CallStringGet, SYS_recvfrom, 1,
     "GET k\r\n"},
    {"read: Keys, the server never answers", SilentServer, CallKeys, SYS_recvfrom, 1, "KEYS *\r\n"},
    {"write: a large SET, the server reads nothing", DeafServer, CallLargeSet, CANCEL_POLL, 1,
     NULL},
    {"connect: the listener's backlog is full", FixtureFullListener, CallCreate, SYS_connect, 0,
     NULL},
    {"DestroyClient: QUIT is never answered", SilentServer, CallDestroy, SYS_recvfrom, 1,
     "QUIT\r\n"},
};

typedef struct {
  const CancelCase* row;
  Scene* scene;
  pthread_mutex_t mutex;
  pthread_cond_t started;
  long thread; /* its kernel thread id; 0 until it runs */
} Blocked;

static void* RunBlocked(void* argument) {
  Blocked* blocked = argument;
  pthread_mutex_lock(&blocked->mutex);
  blocked->thread = (long)syscall(SYS_gettid);
  pthread_cond_signal(&blocked->started);
  pthread_mutex_unlock(&blocked->mutex);
  blocked->row->call(blocked->scene);
  return NULL;
}

/* The system call a thread of this process waits in; -1 while it runs, -2 once it has ended. */
static long WaitingIn(long thread) {
  char path[64], line[256];
  FILE* file;
  long number = -1;
  sprintf(path, "/proc/self/task/%ld/syscall", thread);
  file = fopen(path, "r");
  if (file == NULL) return -2;
  if (fgets(line, sizeof line, file) != NULL && line[0] >= '0' && line[0] <= '9') {
    number = strtol(line, NULL, 10);
  }
  fclose(file);
  return number;
}

/* 1 once the thread waits in the system call; 0 when it ended without. */
static int WaitUntilBlocked(long thread, long call) {
  const struct timespec pause = {0, 1000000};
  long now;
  while ((now = WaitingIn(thread)) != call) {
    if (now == -2) return 0;
    nanosleep(&pause, NULL);
  }
  return 1;
}

static int OpenDescriptors(void) {
  DIR* directory = opendir("/proc/self/fd");
  int count = 0;
  if (directory == NULL) return -1;
  while (readdir(directory) != NULL) ++count;
  closedir(directory);
  return count;
}

static void RunCancelCase(const CancelCase* row) {
  const int before = OpenDescriptors();
  Scene scene = {NULL, NULL};
  Blocked blocked;
  pthread_t thread;
  void* result = NULL;

  scene.server = row->start();
  REQUIRE_SERVER(scene.server);
  if (row->hasClient && !CHECK((scene.handle = Connect(scene.server)) != NULL)) {
    FixtureStop(scene.server);
    return;
  }
  blocked.row = row;
  blocked.scene = &scene;
  blocked.thread = 0;
  pthread_mutex_init(&blocked.mutex, NULL);
  pthread_cond_init(&blocked.started, NULL);
  if (CHECK(pthread_create(&thread, NULL, RunBlocked, &blocked) == 0)) {
    pthread_mutex_lock(&blocked.mutex);
    while (blocked.thread == 0) pthread_cond_wait(&blocked.started, &blocked.mutex);
    pthread_mutex_unlock(&blocked.mutex);
    if (CHECK(WaitUntilBlocked(blocked.thread, row->blockedIn))) CHECK(pthread_cancel(thread) == 0);
    CHECK(pthread_join(thread, &result) == 0);
    CHECK(result == PTHREAD_CANCELED);
  }
  pthread_cond_destroy(&blocked.started);
  pthread_mutex_destroy(&blocked.mutex);

  if (row->call == CallDestroy) {
    /* The handle ended with the cancelled call. */
    CHECK_INT(NativeGetBatchSize(scene.handle), 0);
  } else if (row->hasClient) {
    /* Given up: no traffic, the neutral result; the handle stays live until destroyed, and
     * DestroyClient waits for no reply. */
    CHECK(NativeExecuteCommand(scene.handle, "PING", NULL) == NULL);
    CHECK_INT(NativeGetBatchSize(scene.handle), 1000);
    DestroyClient(scene.handle);
    CHECK_INT(NativeGetBatchSize(scene.handle), 0);
  } else {
    CHECK(scene.handle == NULL);
  }
  if (row->received != NULL) {
    CHECK_TEXT(FixtureWaitForPeerClose(scene.server, 0), row->received);
  }
  FixtureStop(scene.server);
  CHECK_INT(OpenDescriptors(), before);
}

void TestCancelledCalls(void) {
  size_t row;
  for (row = 0; row < sizeof kCancelCases / sizeof kCancelCases[0]; ++row) {
    SetCheckContext(kCancelCases[row].name);
    RunCancelCase(&kCancelCases[row]);
  }
  SetCheckContext(NULL);
}

/* ThreadSanitizer's wrapper of getaddrinfo leaves its own state switched when the call is left by
 * unwinding, and reports that when the thread ends. */
#if defined(__SANITIZE_THREAD__)
#define CANCEL_UNDER_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define CANCEL_UNDER_TSAN 1
#endif
#endif

/* A lookup that waits on a DNS server that never answers; run alone, in its own namespaces. */
void TestCancelledResolution(void) {
  static const CancelCase resolution = {"name resolution: the DNS server never answers",
                                        SilentServer,
                                        CallResolve,
                                        CANCEL_POLL,
                                        0,
                                        NULL};
  const char* why;
  ClientHandle handle;
#ifdef CANCEL_UNDER_TSAN
  CheckSkip("ThreadSanitizer's getaddrinfo wrapper does not survive cancellation");
  return;
#endif
  why = StallNameResolution();
  if (why != NULL) {
    CheckSkip(why);
    return;
  }
  SetCheckContext(resolution.name);
  RunCancelCase(&resolution);
  SetCheckContext(NULL);
  /* The resolver holds no lock and works on: a name from /etc/hosts resolves, and is refused. */
  handle = CreateClient("localhost", FixtureClosedPort());
  CHECK(handle == NULL);
}
