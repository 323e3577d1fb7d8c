/* Checks and result rendering for the C tests. A failed check prints where and why and counts
 * against the running test; the test goes on. */
#ifndef CORVANE_TESTS_CAPI_CHECK_H
#define CORVANE_TESTS_CAPI_CHECK_H

#include <stddef.h>

/* A result rendered as text (show.h renders the entry points' results). */
typedef struct {
  char text[1024];
} Shown;

/* Appends " " and a second result, for calls that show several. */
void ShowAlso(Shown* out, const Shown* more);
/* Bytes as the Show functions quote them. */
void ShowBytes(Shown* out, const char* bytes);

int CheckTrue(int condition, const char* what, const char* file, int line);
int CheckTexts(const char* actual, const char* expected, const char* what, const char* file,
               int line);
int CheckInts(long long actual, long long expected, const char* what, const char* file, int line);
/* 1 when the server (non-NULL) started; else a failure. */
int CheckServer(const void* server, const char* file, int line);

#define CHECK(condition) CheckTrue((condition) != 0, #condition, __FILE__, __LINE__)
#define CHECK_TEXT(actual, expected) CheckTexts((actual), (expected), #actual, __FILE__, __LINE__)
#define CHECK_INT(actual, expected) CheckInts((actual), (expected), #actual, __FILE__, __LINE__)
#define REQUIRE_SERVER(server) \
  if (!CheckServer((server), __FILE__, __LINE__)) return

/* The context line printed with a failure (a table row's name); NULL for none. */
void SetCheckContext(const char* context);
int CheckFailures(void);
/* A test that cannot run here says why and counts as skipped. */
void CheckSkip(const char* why);
int CheckSkips(void);

#endif
