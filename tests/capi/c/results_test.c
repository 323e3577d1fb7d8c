/* What crosses the boundary: results that outlive their client, and large ones. */
#define _POSIX_C_SOURCE 200809L

#include <malloc.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "check.h"
#include "fixture.h"
#include "servers.h"
#include "suites.h"

void TestResultsOutliveClient(void) {
  /* One reply per call, in the order of the calls below; moving a call means moving its reply. The
     last one carries a bare newline inside a simple string, which must survive in the text. */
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
  /* Client and server both go before any result is read, so a result that pointed into client
     memory would show up in the checks below. */
  DestroyClient(handle);
  FixtureStop(server);

  CHECK_TEXT(value, "v");
  CHECK_TEXT(keys, "k1\nk2");
  /* The items are read only when the count is right, so a short list fails the check without
     reading past its end. */
  if (CHECK_INT(list.Count, 2)) {
    CHECK_TEXT(list.Items[0], "a");
    CHECK_TEXT(list.Items[1], "b");
  }
  /* The two elements of the array reply make one pair: f is the key, g its value. */
  if (CHECK_INT(dictionary.Count, 1)) {
    CHECK_TEXT(dictionary.Pairs[0].Key, "f");
    CHECK_TEXT(dictionary.Pairs[0].Value, "g");
  }
  NativeFreeString(value);
  NativeFreeString(keys);
  NativeFreeStringList(list);
  NativeFreeDictionary(dictionary);
}

/* A reply larger than any one read, with an ill-formed byte in the middle: it comes back whole,
 * decoded, NUL-terminated, and the next call gets its own reply. */
void TestLargeReplyComesBackWhole(void) {
  /* 3 << 20 is 3145728, the length spelt out in kHeader; the two must change together. */
  enum { kValue = 3 << 20 };
  static const char kHeader[] = "$3145728\r\n";
  const size_t header = sizeof kHeader - 1;
  /* The 3 extra bytes hold CR, LF and the NUL that ends the script text. */
  char* reply = malloc(header + kValue + 3);
  const char* replies[2];
  Session session;
  char* text;

  if (!CHECK(reply != NULL)) return;
  memcpy(reply, kHeader, header);
  memset(reply + header, 'x', kValue);
  /* No UTF-8 sequence contains the byte FF, so decoding has to replace this one. */
  reply[header + kValue / 2] = '\xFF';
  memcpy(reply + header + kValue, "\r\n", 3);
  replies[0] = reply;
  replies[1] = "+next\r\n";
  if (OPEN_SESSION(&session, replies, NULL, 2)) {
    text = NativeExecuteCommand(session.client, "GET", "big");
    if (CHECK(text != NULL)) {
      /* The replacement U+FFFD takes three bytes where FF took one, which adds 2, and the closing
         CR LF adds 2 more: 10 + 3145728 + 4 = 3145742. */
      CHECK_INT((int)strlen(text), (int)(header + kValue + 4));
      CHECK(strncmp(text, kHeader, header) == 0);
      /* The x after the replacement shows that decoding went on with the very next byte. */
      CHECK(memcmp(text + header + kValue / 2, "\xEF\xBF\xBDx", 4) == 0);
      CHECK(strcmp(text + header + kValue + 2, "\r\n") == 0);
    }
    NativeFreeString(text);
    /* Bytes of the large reply left unread would turn up here in place of +next. */
    CHECK_EXEC(session.client, "GET", "small", "+next\r\n");
    CloseSession(&session);
  }
  free(reply);
}

/* ---- Every native text is a block of its length and the NUL, not the room it was gathered
 * in: a caller keeps no slack for as long as it holds a text. */

enum { kExactValue = 3 << 20 }; /* larger than any one read */

/* At most malloc's rounding above length + 1: a page for a mapped block. */
static void CheckExactBlock(const char* text) {
  char what[160];
  size_t length, usable;
  const size_t page = (size_t)sysconf(_SC_PAGESIZE);
  if (!CHECK(text != NULL)) return;
  length = strlen(text);
  /* Asks the allocator for the block's real size, so text must be the start of a malloc block, not
     a pointer into one. */
  usable = malloc_usable_size((void*)text);
  /* A short text, such as an error, would meet the size limit below without proving anything. */
  CHECK(length >= kExactValue);
  snprintf(what, sizeof what, "a text of %lu bytes in a block of %lu usable bytes",
           (unsigned long)length, (unsigned long)usable);
  /* With 4096-byte pages, a text of 3145728 bytes may sit in at most 3149825 usable bytes; a
     buffer grown to 4 MiB would fail. CheckTrue is called directly so that the failure prints the
     measured sizes. */
  CheckTrue(usable <= length + 1 + page, what, __FILE__, __LINE__);
}

/* Takes over the text and releases it, also after a failed check; a NULL is fine for
   NativeFreeString. */
static void CheckText(char* text) {
  CheckExactBlock(text);
  NativeFreeString(text);
}

static void ExactExecute(ClientHandle h) {
  CheckText(NativeExecuteCommand(h, "GET", "big"));
}
static void ExactStringGet(ClientHandle h) {
  CheckText(NativeStringGet(h, "big"));
}
static void ExactKeys(ClientHandle h) {
  CheckText(NativeKeys(h, NULL));
}
static void ExactLeftPop(ClientHandle h) {
  CheckText(NativeListLeftPop(h, "L"));
}
static void ExactRightPop(ClientHandle h) {
  CheckText(NativeListRightPop(h, "L"));
}
static void ExactListIndex(ClientHandle h) {
  CheckText(NativeListIndex(h, "L", 0));
}
static void ExactHashGet(ClientHandle h) {
  CheckText(NativeHashGet(h, "H", "f"));
}
/* With pipelining on, the GET is only queued and its immediate answer is dropped; the large text
   comes from the flush. */
static void ExactFlush(ClientHandle h) {
  NativeSetPipelineMode(h, 1);
  NativeFreeString(NativeExecuteCommand(h, "GET", "big"));
  CheckText(NativeFlushPipeline(h));
}
/* Items belong to the list, so they go to CheckExactBlock, which releases nothing, and the list is
   freed as a whole. */
static void ExactListRange(ClientHandle h) {
  NativeStringList list = NativeListRange(h, "L", 0, -1);
  if (CHECK_INT(list.Count, 1)) CheckExactBlock(list.Items[0]);
  NativeFreeStringList(list);
}
static void ExactHashGetAll(ClientHandle h) {
  NativeDictionary dictionary = NativeHashGetAll(h, "H");
  if (CHECK_INT(dictionary.Count, 1)) CheckExactBlock(dictionary.Pairs[0].Value);
  NativeFreeDictionary(dictionary);
}

typedef struct {
  const char* name;
  /* The reply is prefix, kExactValue bytes of 'x', suffix. */
  const char* prefix;
  const char* suffix;
  void (*call)(ClientHandle handle);
} ExactCase;

/* Each prefix must suit what its call expects: a single text, an array of one for the range, or a
   field and value for the hash. The bulk row spells out kExactValue as 3145728 and must follow it
   when it changes. */
static const ExactCase kExactCases[] = {
    {"NativeExecuteCommand, simple string", "+", "\r\n", ExactExecute},
    {"NativeExecuteCommand, bulk string", "$3145728\r\n", "\r\n", ExactExecute},
    {"NativeFlushPipeline", "+", "\r\n", ExactFlush},
    {"NativeStringGet", "+", "\r\n", ExactStringGet},
    {"NativeKeys", "+", "\r\n", ExactKeys},
    {"NativeListLeftPop", "+", "\r\n", ExactLeftPop},
    {"NativeListRightPop", "+", "\r\n", ExactRightPop},
    {"NativeListIndex", "+", "\r\n", ExactListIndex},
    {"NativeHashGet", "+", "\r\n", ExactHashGet},
    {"NativeListRange", "*1\r\n+", "\r\n", ExactListRange},
    {"NativeHashGetAll", "*2\r\n+f\r\n+", "\r\n", ExactHashGetAll},
};

void TestNativeTextsAreExactBlocks(void) {
  size_t i, prefix, suffix;
  char* reply;
  const char* replies[1];
  Session session;
  for (i = 0; i < sizeof kExactCases / sizeof kExactCases[0]; ++i) {
    const ExactCase* row = &kExactCases[i];
    SetCheckContext(row->name);
    prefix = strlen(row->prefix);
    suffix = strlen(row->suffix);
    reply = malloc(prefix + kExactValue + suffix + 1);
    /* Leaves the loop, not the function, so the check context is still cleared below. */
    if (!CHECK(reply != NULL)) break;
    memcpy(reply, row->prefix, prefix);
    memset(reply + prefix, 'x', kExactValue);
    /* The extra byte copies the suffix's NUL, which ends the reply for the script. */
    memcpy(reply + prefix + kExactValue, row->suffix, suffix + 1);
    replies[0] = reply;
    if (OPEN_SESSION(&session, replies, NULL, 1)) {
      row->call(session.client);
      CloseSession(&session);
    }
    free(reply);
  }
  SetCheckContext(NULL);
}
