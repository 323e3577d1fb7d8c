/* Every family against the test server: what a value set through the C interface reads back
 * as. */
#include <string.h>

#include "check.h"
#include "fixture.h"
#include "servers.h"
#include "suites.h"

/* Runs body against a fresh test server and client. */
static void WithTestServer(const char* password, void (*body)(ClientHandle h)) {
  /* Each body gets its own server, so it may count on an empty key space and on default client
     settings. */
  FixtureServer* server = FixtureTestServer(password);
  ClientHandle h;
  REQUIRE_SERVER(server);
  h = Connect(server);
  if (CHECK(h != NULL)) body(h);
  /* Also reached with NULL after a failed connect, which DestroyClient ignores. The client goes
     first, while its server is still running. */
  DestroyClient(h);
  FixtureStop(server);
}

static void Strings(ClientHandle h) {
  /* Quotes, a backslash, a tab, the empty text and characters of two, three and four UTF-8 bytes:
     values that careless quoting or decoding would change. */
  static const char* const values[] = {
      "Hello World", "say \"hi\"", "it's", "back\\slash",
      "\"quoted\"",  "tab\there",  "",     "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"};
  size_t i;
  Shown shown;

  for (i = 0; i < sizeof values / sizeof values[0]; ++i) {
    SetCheckContext(values[i]);
    /* Every value overwrites the same key, so k is the only key this loop leaves behind. */
    CHECK_INT(NativeStringSet(h, "k", values[i]), 1);
    CHECK_GET(h, "k", values[i]);
  }
  SetCheckContext(NULL);
  /* Ill-formed UTF-8 is stored as U+FFFD. */
  CHECK_INT(NativeStringSet(h, "bad",
                            "a\xFF"
                            "b"),
            1);
  /* The literals are split before b because b is a hex digit and would otherwise become part of
     the \xFF escape. */
  CHECK_GET(h, "bad",
            "a\xEF\xBF\xBD"
            "b");
  /* A quoted phrase in the argument text stays one argument. */
  CHECK_EXEC(h, "set", "phrase \"two words\"", "+OK\r\n");
  CHECK_GET(h, "phrase", "two words");
  CHECK_EXEC(h, "GET", "phrase", "+two words\r\n");

  ShowText(&shown, NativeKeys(h, "p*"));
  CHECK_TEXT(shown.text, "\"phrase\"");
  ShowText(&shown, NativeKeys(h, "nothing*"));
  CHECK_TEXT(shown.text, "(null)");
  CHECK_INT(NativeDelete(h, "phrase"), 1);
  CHECK_INT(NativeDelete(h, "phrase"), 0);
  CHECK_INT(NativeDelete(h, "bad"), 1);
  /* A NULL pattern lists all keys. With phrase and bad deleted, only k from the loop is left. */
  ShowText(&shown, NativeKeys(h, NULL));
  CHECK_TEXT(shown.text, "\"k\"");
}

static void Lists(ClientHandle h) {
  Shown shown;
  CHECK_INT(NativeListRightPush(h, "L", "a"), 1);
  CHECK_INT(NativeListRightPush(h, "L", "b"), 2);
  CHECK_INT(NativeListRightPush(h, "L", "c d"), 3);
  CHECK_INT(NativeListLeftPush(h, "L", "z"), 4);
  CHECK_INT(NativeListLength(h, "L"), 4);
  /* The left push put z in front of the three right pushes. The Show functions release the result,
     so it must not be freed again here. */
  ShowList(&shown, NativeListRange(h, "L", 0, -1));
  CHECK_TEXT(shown.text, "[\"z\",\"a\",\"b\",\"c d\"]");
  ShowText(&shown, NativeListIndex(h, "L", -1));
  CHECK_TEXT(shown.text, "\"c d\"");
  CHECK_INT(NativeListSet(h, "L", 0, "y"), 1);
  /* The list is now y, a, b, "c d", and positions count from 0, so b is at 2; an absent value
     gives -1. */
  CHECK_INT(NativeListPosition(h, "L", "b", 1, 0), 2);
  CHECK_INT(NativeListPosition(h, "L", "nothing", 1, 0), -1);
  /* Drops y and leaves a, b, "c d". The push that follows adds a second a, so the removal has two
     to find and leaves b, "c d" for the pops. */
  CHECK_INT(NativeListTrim(h, "L", 1, -1), 1);
  CHECK_INT(NativeListRightPush(h, "L", "a"), 4);
  CHECK_INT(NativeListRemove(h, "L", 0, "a"), 2);
  ShowText(&shown, NativeListLeftPop(h, "L"));
  CHECK_TEXT(shown.text, "\"b\"");
  ShowText(&shown, NativeListRightPop(h, "L"));
  CHECK_TEXT(shown.text, "\"c d\"");
  CHECK_INT(NativeListLength(h, "L"), 0);
  /* Popping the last item leaves a key that reads as an empty list, not as a failure. */
  ShowList(&shown, NativeListRange(h, "L", 0, -1));
  CHECK_TEXT(shown.text, "[]");
}

static void Hashes(ClientHandle h) {
  Shown shown;
  /* The result tells whether the field is new: 1 when it was added, 0 when an existing one got a
     new value. */
  CHECK_INT(NativeHashSet(h, "H", "f", "v w"), 1);
  CHECK_INT(NativeHashSet(h, "H", "f", "x"), 0);
  ShowText(&shown, NativeHashGet(h, "H", "f"));
  CHECK_TEXT(shown.text, "\"x\"");
  CHECK_INT(NativeHashFieldExists(h, "H", "f"), 1);
  /* The text is split into field and value pairs: a is 1, b is it's. The lone apostrophe must stay
     part of the value and not open a quoted phrase. */
  CHECK_INT(NativeHashMultiSet(h, "H", "a 1 b it's"), 1);
  ShowDictionary(&shown, NativeHashGetAll(h, "H"));
  /* Compares the order too: f was set first, then a and b. */
  CHECK_TEXT(shown.text, "{\"f\":\"x\",\"a\":\"1\",\"b\":\"it's\"}");
  CHECK_INT(NativeHashDelete(h, "H", "f"), 1);
  CHECK_INT(NativeHashDelete(h, "H", "f"), 0);
  CHECK_INT(NativeHashFieldExists(h, "H", "f"), 0);
  ShowDictionary(&shown, NativeHashGetAll(h, "nothing"));
  CHECK_TEXT(shown.text, "{}");
}

static void Authentication(ClientHandle h) {
  /* Refused because this server has a password and the client hasn't given it yet. The same call
     succeeds at the end, so the 0 comes from the missing authentication. */
  CHECK_INT(NativeStringSet(h, "k", "v"), 0);
  CHECK_INT(NativeAuthenticate(h, "wrong"), 0);
  /* A NULL password is refused like a wrong one, and neither attempt stops the right one from
     working on the same connection. */
  CHECK_INT(NativeAuthenticate(h, NULL), 0);
  CHECK_INT(NativeAuthenticate(h, "s3cret"), 1);
  CHECK_INT(NativeStringSet(h, "k", "v"), 1);
  CHECK_GET(h, "k", "v");
}

static void Pipelining(ClientHandle h) {
  char* reply;
  CHECK_INT(NativeSetBatchSize(h, 3), 1);
  CHECK_INT(NativeSetPipelineMode(h, 1), 1);
  /* 0 here means queued, not failed: the replies aren't there yet. */
  CHECK_INT(NativeStringSet(h, "a", "1"), 0);
  CHECK_INT(NativeListRightPush(h, "L", "x"), 0);
  /* The third command fills the batch of 3, so the whole batch is sent and this call returns all
     three replies in order: OK for the set, 1 for the list length, 1 for the value of a. */
  CHECK_EXEC(h, "get", "a", "+OK\r\n:1\r\n+1\r\n");
  CHECK_INT(NativeStringSet(h, "b", "2"), 0);
  /* Sends a batch that isn't full; only the set of b is waiting. */
  reply = NativeFlushPipeline(h);
  CHECK_TEXT(reply, "+OK\r\n");
  NativeFreeString(reply);
  CHECK_INT(NativeStringSet(h, "c", "3"), 0);
  /* Switching off with a command still queued must not lose it: c reads back as 3 below. */
  CHECK_INT(NativeSetPipelineMode(h, 0), 1);
  CHECK_GET(h, "b", "2");
  CHECK_GET(h, "c", "3");
}

/* The server splits words at blank, tab, vertical tab and form feed: a line of nothing else is
 * answered with nothing, so each later reply must still reach its own call. */
static void WordlessLines(ClientHandle h) {
  static const char* const wordless[] = {"\v", "\f", " \t\v\f"};
  size_t i;
  CHECK_EXEC(h, "SET", "k v", "+OK\r\n");
  for (i = 0; i < sizeof wordless / sizeof wordless[0]; ++i) {
    SetCheckContext(wordless[i]);
    /* A client that waited for a reply here would hang, and one that miscounted would hand the
       next GET the wrong reply. */
    CHECK_EXEC(h, wordless[i], NULL, "");
    CHECK_EXEC(h, "GET", "k", "+v\r\n");
  }
  SetCheckContext(NULL);
  /* The same separators around a word are dropped, so this line is a plain PING and does get a
     reply. */
  CHECK_EXEC(h, "\fPING\v", NULL, "+PONG\r\n");
  CHECK_EXEC(h, "PING", NULL, "+PONG\r\n");
}

void TestRoundTripStrings(void) {
  WithTestServer(NULL, Strings);
}
void TestRoundTripLists(void) {
  WithTestServer(NULL, Lists);
}
void TestRoundTripHashes(void) {
  WithTestServer(NULL, Hashes);
}
void TestRoundTripAuthentication(void) {
  WithTestServer("s3cret", Authentication);
}
void TestRoundTripPipelining(void) {
  WithTestServer(NULL, Pipelining);
}
void TestRoundTripWordlessLines(void) {
  WithTestServer(NULL, WordlessLines);
}
