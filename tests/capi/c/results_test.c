/* What crosses the boundary: results that outlive their client, and large ones. */

#include <stdlib.h>
#include <string.h>

#include "check.h"
#include "fixture.h"
#include "servers.h"
#include "suites.h"

/* Fetches one result of each kind, destroys the client and stops the server, and only then reads
   the results. A result that pointed into the client's memory would fail here. */
void TestResultsOutliveClient(void) {
  /* Replies are used in call order: text, list, dictionary, keys. The last holds a bare LF, which
     belongs to the value; the reply ends at CR LF. */
  static const char* const replies[] = {"+v\r\n", "*2\r\n+a\r\n+b\r\n", "*2\r\n+f\r\n+g\r\n",
                                        "+k1\nk2\r\n"};
  FixtureServer* server = StartReplyServer(replies, NULL, 4);
  ClientHandle handle;
  char* value;
  char* keys;
  NativeStringList list;
  NativeDictionary dictionary;

  REQUIRE_SERVER(server);
  handle = Connect(server);
  if (!CHECK(handle != NULL)) {
    FixtureStop(server);
    return;
  }
  value = NativeStringGet(handle, "k");
  list = NativeListRange(handle, "L", 0, -1);
  dictionary = NativeHashGetAll(handle, "H");
  keys = NativeKeys(handle, "*");
  DestroyClient(handle);
  FixtureStop(server);

  CHECK_TEXT(value, "v");
  CHECK_TEXT(keys, "k1\nk2");
  /* The items are read only when the count is right, so a short list fails a check instead of
     being read past its end. */
  if (CHECK_INT(list.Count, 2)) {
    CHECK_TEXT(list.Items[0], "a");
    CHECK_TEXT(list.Items[1], "b");
  }
  /* The two array elements make one pair, field then value. */
  if (CHECK_INT(dictionary.Count, 1)) {
    CHECK_TEXT(dictionary.Pairs[0].Key, "f");
    CHECK_TEXT(dictionary.Pairs[0].Value, "g");
  }
  /* Each result has its own release function, and these work without the client. */
  NativeFreeString(value);
  NativeFreeString(keys);
  NativeFreeStringList(list);
  NativeFreeDictionary(dictionary);
}

/* A reply larger than any one read, with an ill-formed byte in the middle: it comes back whole,
 * decoded, NUL-terminated, and the next call gets its own reply. */
void TestLargeReplyComesBackWhole(void) {
  /* 3 << 20 is 3145728, the length written in the header below; the two must change together. */
  enum { kValue = 3 << 20 };
  static const char kHeader[] = "$3145728\r\n";
  const size_t header = sizeof kHeader - 1;
  /* The 3 extra bytes hold CR, LF and the NUL. */
  char* reply = malloc(header + kValue + 3);
  const char* replies[2];
  Session session;
  char* text;

  if (!CHECK(reply != NULL)) return;
  memcpy(reply, kHeader, header);
  memset(reply + header, 'x', kValue);
  reply[header + kValue / 2] = '\xFF';
  memcpy(reply + header + kValue, "\r\n", 3);
  replies[0] = reply;
  replies[1] = "+next\r\n";
  if (OPEN_SESSION(&session, replies, NULL, 2)) {
    text = NativeExecuteCommand(session.client, "GET", "big");
    if (CHECK(text != NULL)) {
      /* The ill-formed byte grows from one byte to three, adding 2, and the line end adds 2 more:
         10 + 3145728 + 4 = 3145742. */
      CHECK_INT((int)strlen(text), (int)(header + kValue + 4));
      CHECK(strncmp(text, kHeader, header) == 0);
      CHECK(memcmp(text + header + kValue / 2, "\xEF\xBF\xBDx", 4) == 0);
      /* The line end sits 2 bytes later than in the sent reply, for the same reason. */
      CHECK(strcmp(text + header + kValue + 2, "\r\n") == 0);
    }
    NativeFreeString(text);
    CHECK_EXEC(session.client, "GET", "small", "+next\r\n");
    CloseSession(&session);
  }
  /* Freed after the session is closed, because the script steps point at these bytes. */
  free(reply);
}
