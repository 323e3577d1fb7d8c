/* Pipelining through the C entry points, byte-exact against scripted servers. */
#include <string.h>

#include "check.h"
#include "fixture.h"
#include "servers.h"
#include "suites.h"

/* The scripted server sends +PONG after one line and the three batch replies together after three
   more. PING is issued while two commands wait, which shows that it neither joins the queue nor
   pushes it out. */
void TestPipelineBatchOfThree(void) {
  static const char* const replies[] = {"+PONG\r\n", "+OK\r\n+OK\r\n:1\r\n"};
  static const size_t lines[] = {1, 3};
  Session session;
  ClientHandle h;
  if (!OPEN_SESSION(&session, replies, lines, 2)) return;
  h = session.client;
  /* Set before the first command is queued, so that the third queued command is the one that fills
     the batch. */
  CHECK_INT(NativeSetBatchSize(h, 3), 1);
  CHECK_INT(NativeSetPipelineMode(h, 1), 1);
  CHECK_INT(NativeIsPipelineMode(h), 1);
  CHECK_EXEC(h, "set", "a 1", "+QUEUED\r\n");
  CHECK_INT(NativeGetQueuedCommandCount(h), 1);
  /* 0 here means queued, not failed: the typed call has no reply yet to turn into 1. The count on
     the next line shows that the command was taken. */
  CHECK_INT(NativeStringSet(h, "b", "2"), 0);
  CHECK_INT(NativeGetQueuedCommandCount(h), 2);
  /* PING goes past the queue at once; when its answer is back, nothing else has been sent. */
  CHECK_EXEC(h, "ping", NULL, "+PONG\r\n");
  CHECK_INT(NativeGetQueuedCommandCount(h), 2);
  CHECK_TEXT(FixtureReceived(session.server, 0), "PING\r\n");
  /* The third fills the batch and answers with the replies of all three. */
  CHECK_EXEC(h, "rpush", "L x", "+OK\r\n+OK\r\n:1\r\n");
  CHECK_INT(NativeGetQueuedCommandCount(h), 0);
  /* The received text accumulates from the start of the connection. PING stands first although SET
     a was issued before it. */
  CHECK_TEXT(FixtureReceived(session.server, 0), "PING\r\nSET a 1\r\nSET b 2\r\nRPUSH L x\r\n");
  CHECK_INT(NativeIsPipelineMode(h), 1);
  CloseSession(&session);
}

/* Flushes a queue of two and then an empty one. The batch size is left at its default of 1000, so
   nothing but the flush can send the two lines. */
void TestPipelineFlush(void) {
  static const char* const replies[] = {"+OK\r\n:5\r\n", "+PONG\r\n"};
  static const size_t lines[] = {2, 1};
  Session session;
  ClientHandle h;
  char* flushed;

  if (!OPEN_SESSION(&session, replies, lines, 2)) return;
  h = session.client;
  NativeSetPipelineMode(h, 1);
  CHECK_EXEC(h, "set", "a 1", "+QUEUED\r\n");
  CHECK_INT(NativeListLeftPush(h, "L", "x"), 0);
  CHECK_INT(NativeGetQueuedCommandCount(h), 2);
  /* One text carries both replies in queue order, unparsed; the caller frees it. */
  flushed = NativeFlushPipeline(h);
  CHECK_TEXT(flushed, "+OK\r\n:5\r\n");
  NativeFreeString(flushed);
  CHECK_INT(NativeGetQueuedCommandCount(h), 0);
  /* Flushing empties the queue but leaves the mode on. */
  CHECK_INT(NativeIsPipelineMode(h), 1);
  CHECK_TEXT(FixtureReceived(session.server, 0), "SET a 1\r\nLPUSH L x\r\n");
  /* An empty queue flushes to an empty text without traffic. */
  flushed = NativeFlushPipeline(h);
  CHECK_TEXT(flushed, "");
  NativeFreeString(flushed);
  /* The server's second reply waits for one more line. Had the empty flush sent anything, it would
     have used up this +PONG and would show in the received text below. */
  CHECK_EXEC(h, "PING", NULL, "+PONG\r\n");
  CHECK_TEXT(FixtureReceived(session.server, 0), "SET a 1\r\nLPUSH L x\r\nPING\r\n");
  CloseSession(&session);
}

/* Switching the mode off has to read the replies of the waiting commands as well as send them. If
   the two +OK replies stayed unread, the GET below would take the first of them in place of +v. */
void TestPipelineSwitchOff(void) {
  static const char* const replies[] = {"+OK\r\n+OK\r\n", "+v\r\n"};
  static const size_t lines[] = {2, 1};
  Session session;
  ClientHandle h;
  char* value;

  if (!OPEN_SESSION(&session, replies, lines, 2)) return;
  h = session.client;
  NativeSetPipelineMode(h, 1);
  CHECK_INT(NativeStringSet(h, "a", "1"), 0);
  CHECK_INT(NativeStringSet(h, "b", "2"), 0);
  /* Switching off sends what waits and drops its replies. */
  CHECK_INT(NativeSetPipelineMode(h, 0), 1);
  CHECK_INT(NativeGetQueuedCommandCount(h), 0);
  CHECK_INT(NativeIsPipelineMode(h), 0);
  CHECK_TEXT(FixtureReceived(session.server, 0), "SET a 1\r\nSET b 2\r\n");
  /* The next command is sent at once and gets its own reply, not the dropped ones. */
  value = NativeStringGet(h, "a");
  CHECK_TEXT(value, "v");
  NativeFreeString(value);
  CHECK_TEXT(FixtureReceived(session.server, 0), "SET a 1\r\nSET b 2\r\nGET a\r\n");
  CloseSession(&session);
}

/* Five commands wait under the default batch size of 1000, then the size drops to 3. The size is
   compared when a command is queued, not when it is set, and the batch that goes out is the whole
   queue. */
void TestPipelineLoweredBatchSize(void) {
  static const char* const replies[] = {"+OK\r\n+OK\r\n+OK\r\n+OK\r\n+OK\r\n:1\r\n"};
  /* All replies come after the sixth line, so the test needs the six commands sent together rather
     than in groups of three. */
  static const size_t lines[] = {6};
  Session session;
  ClientHandle h;
  int i;
  char arguments[16];

  if (!OPEN_SESSION(&session, replies, lines, 1)) return;
  h = session.client;
  NativeSetPipelineMode(h, 1);
  for (i = 0; i < 5; ++i) {
    arguments[0] = (char)('a' + i);
    /* Copies the blank, the digit and the terminating NUL, giving "a 1" to "e 1". */
    memcpy(arguments + 1, " 1", 3);
    CHECK_EXEC(h, "set", arguments, "+QUEUED\r\n");
  }
  /* Lowering the batch size below what waits sends nothing by itself. */
  CHECK_INT(NativeSetBatchSize(h, 3), 1);
  CHECK_INT(NativeGetBatchSize(h), 3);
  CHECK_INT(NativeGetQueuedCommandCount(h), 5);
  /* The sixth line brings the queue to 6, past the size of 3, and the answer holds all six
     replies. */
  CHECK_EXEC(h, "rpush", "L x", "+OK\r\n+OK\r\n+OK\r\n+OK\r\n+OK\r\n:1\r\n");
  CHECK_INT(NativeGetQueuedCommandCount(h), 0);
  CHECK_TEXT(FixtureReceived(session.server, 0),
             "SET a 1\r\nSET b 1\r\nSET c 1\r\nSET d 1\r\nSET e 1\r\nRPUSH L x\r\n");
  CloseSession(&session);
}

/* Records what each typed call answers while its command merely waits: text calls give QUEUED,
   lists and dictionaries come back empty, numbers and booleans are 0, and a position is -1. The
   script holds a single reply, meant for AUTH. */
void TestPipelineQueuedAnswers(void) {
  static const char* const replies[] = {"+OK\r\n"};
  Session session;
  ClientHandle h;
  Shown shown;

  if (!OPEN_SESSION(&session, replies, NULL, 1)) return;
  h = session.client;
  NativeSetPipelineMode(h, 1);
  /* The generic call answers in raw reply form, with the plus sign and line end; the text calls
     below give the bare word. */
  CHECK_EXEC(h, "set", "k v", "+QUEUED\r\n");
  CHECK_INT(NativeStringSet(h, "k", "v"), 0);
  /* The Show functions release the native result, so these calls need no free of their own. */
  ShowText(&shown, NativeStringGet(h, "k"));
  CHECK_TEXT(shown.text, "\"QUEUED\"");
  CHECK_INT(NativeDelete(h, "k"), 0);
  ShowText(&shown, NativeKeys(h, NULL));
  CHECK_TEXT(shown.text, "\"QUEUED\"");
  CHECK_INT(NativeListLeftPush(h, "L", "v"), 0);
  CHECK_INT(NativeListRightPush(h, "L", "v"), 0);
  ShowText(&shown, NativeListLeftPop(h, "L"));
  CHECK_TEXT(shown.text, "\"QUEUED\"");
  ShowText(&shown, NativeListRightPop(h, "L"));
  CHECK_TEXT(shown.text, "\"QUEUED\"");
  CHECK_INT(NativeListLength(h, "L"), 0);
  ShowList(&shown, NativeListRange(h, "L", 0, -1));
  CHECK_TEXT(shown.text, "[]");
  ShowText(&shown, NativeListIndex(h, "L", 0));
  CHECK_TEXT(shown.text, "\"QUEUED\"");
  CHECK_INT(NativeListSet(h, "L", 0, "v"), 0);
  /* -1 is also the answer for no match, because 0 would name the first element. */
  CHECK_INT(NativeListPosition(h, "L", "v", 1, 0), -1);
  CHECK_INT(NativeListTrim(h, "L", 0, -1), 0);
  CHECK_INT(NativeListRemove(h, "L", 0, "v"), 0);
  CHECK_INT(NativeHashSet(h, "H", "f", "v"), 0);
  ShowText(&shown, NativeHashGet(h, "H", "f"));
  CHECK_TEXT(shown.text, "\"QUEUED\"");
  CHECK_INT(NativeHashDelete(h, "H", "f"), 0);
  CHECK_INT(NativeHashFieldExists(h, "H", "f"), 0);
  CHECK_INT(NativeHashMultiSet(h, "H", "f v"), 0);
  ShowDictionary(&shown, NativeHashGetAll(h, "H"));
  CHECK_TEXT(shown.text, "{}");
  /* One for the generic SET and one for each of the 21 typed calls above; adding a call here
     changes this number. */
  CHECK_INT(NativeGetQueuedCommandCount(h), 22);
  /* AUTH goes at once with its real answer and leaves the queue waiting. */
  CHECK_INT(NativeAuthenticate(h, "pw"), 1);
  CHECK_INT(NativeGetQueuedCommandCount(h), 22);
  CHECK_TEXT(FixtureReceived(session.server, 0), "AUTH pw\r\n");
  /* DestroyClient sends QUIT only: the waiting lines are lost. */
  DestroyClient(h);
  /* Waits for the connection to close, so that QUIT is included in the text compared. */
  CHECK_TEXT(FixtureWaitForPeerClose(session.server, 0), "AUTH pw\r\nQUIT\r\n");
  /* The client is already destroyed, so the server is stopped directly; CloseSession would destroy
     the handle a second time. */
  FixtureStop(session.server);
}

/* Refused commands must leave the queue as it was. A typed call returns 0 both when it queues and
   when it refuses, so the count and the flushed traffic are what prove the refusal. */
void TestPipelineRefusalLeavesQueue(void) {
  static const char* const replies[] = {"+OK\r\n"};
  Session session;
  ClientHandle h;
  char* flushed;

  if (!OPEN_SESSION(&session, replies, NULL, 1)) return;
  h = session.client;
  NativeSetPipelineMode(h, 1);
  CHECK_EXEC(h, "set", "a 1", "+QUEUED\r\n");
  CHECK_INT(NativeStringSet(h, "k", "a\nb"), 0);
  CHECK(NativeExecuteCommand(h, "set", "k a\rb") == NULL);
  CHECK_INT(NativeHashMultiSet(h, "H", "f v\r\n"), 0);
  /* Three words leave the field age without a value, so the call is refused before anything is
     queued. */
  CHECK_INT(NativeHashMultiSet(h, "H", "name Ann age"), 0);
  /* Still the one SET from before the four refusals. */
  CHECK_INT(NativeGetQueuedCommandCount(h), 1);
  flushed = NativeFlushPipeline(h);
  CHECK_TEXT(flushed, "+OK\r\n");
  NativeFreeString(flushed);
  CHECK_TEXT(FixtureReceived(session.server, 0), "SET a 1\r\n");
  CloseSession(&session);
}

/* With a batch size of 1 the command gets its real reply, +OK, instead of +QUEUED, even though the
   mode is on. */
void TestPipelineBatchSizeOne(void) {
  static const char* const replies[] = {"+OK\r\n"};
  Session session;
  ClientHandle h;
  if (!OPEN_SESSION(&session, replies, NULL, 1)) return;
  h = session.client;
  CHECK_INT(NativeSetBatchSize(h, 1), 1);
  NativeSetPipelineMode(h, 1);
  /* A queue of one line already reaches the batch size. */
  CHECK_EXEC(h, "set", "a 1", "+OK\r\n");
  CHECK_INT(NativeGetQueuedCommandCount(h), 0);
  CHECK_TEXT(FixtureReceived(session.server, 0), "SET a 1\r\n");
  CloseSession(&session);
}
