/*
 * Holds a table of single calls, each with the reply a server gives, the bytes the call must send
 * and the text its result must show. Small functions make the calls and render the results through
 * the Show functions, so results of any type compare as plain text. Several rows share a function
 * and differ only in the reply, which tests how replies are read; the others test how arguments
 * are written. A refused call has no reply and an empty text for the bytes sent.
 */
#include "wire_cases.h"

/* One small function per row: the call, and how its result is shown. */

static void AuthOk(ClientHandle h, Shown* o) {
  ShowBool(o, NativeAuthenticate(h, "secret"));
}
/* A NULL password is sent as a quoted empty argument, not left out. */
static void AuthNull(ClientHandle h, Shown* o) {
  ShowBool(o, NativeAuthenticate(h, NULL));
}

/* The quotes group the two words into one argument, which is quoted again on the wire because it
   holds a blank. */
static void ExecPhrase(ClientHandle h, Shown* o) {
  ShowText(o, NativeExecuteCommand(h, "set", "k \"Hello World\""));
}
/* Blanks around the argument are dropped, so the line is GET k. */
static void ExecBlanks(ClientHandle h, Shown* o) {
  ShowText(o, NativeExecuteCommand(h, "get", "  k  "));
}
static void ExecNoArgs(ClientHandle h, Shown* o) {
  ShowText(o, NativeExecuteCommand(h, "ping", NULL));
}
/* An apostrophe does not open a quotation here, but it does make the argument go out in double
   quotes. */
static void ExecApostrophe(ClientHandle h, Shown* o) {
  ShowText(o, NativeExecuteCommand(h, "lpush", "L it's"));
}
/* Only the blank separates arguments: a, tab, b stay one piece, which is sent quoted, and c is the
   second. */
static void ExecTab(ClientHandle h, Shown* o) {
  ShowText(o, NativeExecuteCommand(h, "echo", "a\tb c"));
}
/* The command is upper-cased as a whole and not quoted, so its blank reaches the server as a
   separator: CLIENT LIST. */
static void ExecCommandBlank(ClientHandle h, Shown* o) {
  ShowText(o, NativeExecuteCommand(h, "client list", NULL));
}
/* A NULL command counts as empty, which leaves a line of a blank and x. The error reply comes back
   as raw text, not as NULL. */
static void ExecNullCommand(ClientHandle h, Shown* o) {
  ShowText(o, NativeExecuteCommand(h, NULL, "x"));
}
/* Sends a bare line end and returns an empty text without waiting for a reply. An empty text
   therefore differs from the NULL of a refusal. */
static void ExecEmptyLine(ClientHandle h, Shown* o) {
  ShowText(o, NativeExecuteCommand(h, NULL, NULL));
}
/* A tab alone makes no word, so this behaves like the empty line, although the tab itself is sent. */
static void ExecWordlessLine(ClientHandle h, Shown* o) {
  ShowText(o, NativeExecuteCommand(h, "\t", NULL));
}
/* A quotation left open runs to the end of the text, giving the argument "a b". */
static void ExecUnclosedQuote(ClientHandle h, Shown* o) {
  ShowText(o, NativeExecuteCommand(h, "set", "k \"a b"));
}
/* A line break ends a command on the wire, so an argument holding one would split the command in
   two. The call sends nothing and returns NULL. */
static void ExecLfArgument(ClientHandle h, Shown* o) {
  ShowText(o, NativeExecuteCommand(h, "set", "k a\nb"));
}
/* The command name is checked as well as the arguments, and a CR alone is enough to refuse it. */
static void ExecCrCommand(ClientHandle h, Shown* o) {
  ShowText(o, NativeExecuteCommand(h, "se\rt", "k v"));
}
/* The ill-formed byte becomes U+FFFD, three bytes on the wire, while the letters are still
   upper-cased. */
static void ExecBadUtf8Command(ClientHandle h, Shown* o) {
  ShowText(o, NativeExecuteCommand(h, "get\xFF", "k"));
}

/* Used with two replies: +OK gives 1, an error reply gives 0. */
static void SetPlain(ClientHandle h, Shown* o) {
  ShowBool(o, NativeStringSet(h, "k", "v"));
}
static void SetBlank(ClientHandle h, Shown* o) {
  ShowBool(o, NativeStringSet(h, "k", "a b"));
}
/* Both NULLs go out as quoted empty arguments, so SET still has its key and its value. */
static void SetNulls(ClientHandle h, Shown* o) {
  ShowBool(o, NativeStringSet(h, NULL, NULL));
}
/* Each ill-formed part is replaced by one U+FFFD: one in the key, and 2 + 1 + 1 = 4 in the value. */
static void SetBadUtf8(ClientHandle h, Shown* o) {
  /* C0 AF: two ill-formed bytes; E2 82: one truncated sequence; FF: one byte. */
  ShowBool(o, NativeStringSet(h, "k\xFF", "\xC0\xAF|\xE2\x82|\xFF"));
}
/* Refused with 0, the same result as an error reply; the empty traffic in its row tells the two
   apart. */
static void SetCrLf(ClientHandle h, Shown* o) {
  ShowBool(o, NativeStringSet(h, "k", "a\r\nb"));
}
/* An error reply gives an empty text, not NULL. The non-ASCII row expects escapes because ShowText
   spells out those bytes. */
static void GetPlain(ClientHandle h, Shown* o) {
  ShowText(o, NativeStringGet(h, "k"));
}
/* The reply :-2 gives -2, so the sign is kept, and a reply that is no integer gives 0. */
static void DeletePlain(ClientHandle h, Shown* o) {
  ShowInt(o, NativeDelete(h, "k"));
}
/* A NULL pattern stands for all keys and is sent as *. */
static void KeysNull(ClientHandle h, Shown* o) {
  ShowText(o, NativeKeys(h, NULL));
}
/* Unlike NULL, an empty pattern is passed on as a quoted empty argument. */
static void KeysEmpty(ClientHandle h, Shown* o) {
  ShowText(o, NativeKeys(h, ""));
}
/* The keys come in one reply separated by LF. An empty key in the middle survives as two LFs in a
   row, while a wholly empty reply gives NULL. */
static void KeysPattern(ClientHandle h, Shown* o) {
  ShowText(o, NativeKeys(h, "user:*"));
}

static void LeftPush(ClientHandle h, Shown* o) {
  ShowInt(o, NativeListLeftPush(h, "L", "v"));
}
/* A NULL value pushes an empty element. */
static void LeftPushNull(ClientHandle h, Shown* o) {
  ShowInt(o, NativeListLeftPush(h, "L", NULL));
}
static void RightPushBlank(ClientHandle h, Shown* o) {
  ShowInt(o, NativeListRightPush(h, "L", "a b"));
}
static void RightPushLf(ClientHandle h, Shown* o) {
  ShowInt(o, NativeListRightPush(h, "L", "a\nb"));
}
/* As with GET, an error reply yields an empty text and not NULL. */
static void LeftPop(ClientHandle h, Shown* o) {
  ShowText(o, NativeListLeftPop(h, "L"));
}
static void RightPop(ClientHandle h, Shown* o) {
  ShowText(o, NativeListRightPop(h, "L"));
}
static void Length(ClientHandle h, Shown* o) {
  ShowInt(o, NativeListLength(h, "L"));
}
/* An empty array and an error reply both show as an empty list, so the caller cannot tell them
   apart. */
static void Range(ClientHandle h, Shown* o) {
  ShowList(o, NativeListRange(h, "L", 0, -1));
}
static void Index(ClientHandle h, Shown* o) {
  ShowText(o, NativeListIndex(h, "L", -1));
}
/* The negative index is sent as it is; counting from the end is left to the server. */
static void ListSet(ClientHandle h, Shown* o) {
  ShowBool(o, NativeListSet(h, "L", -2, "z"));
}
/* Rank 1 and maximum length 0 are left out of the line, which is just LPOS L b. */
static void Position(ClientHandle h, Shown* o) {
  ShowInt(o, NativeListPosition(h, "L", "b", 1, 0));
}
/* With -1 and 5 both options are written out: RANK -1 MAXLEN 5. */
static void PositionRankMax(ClientHandle h, Shown* o) {
  ShowInt(o, NativeListPosition(h, "L", "b", -1, 5));
}
/* The NULL element is sent as an empty argument, and the null reply $-1 becomes -1, the answer for
   no match. */
static void PositionNull(ClientHandle h, Shown* o) {
  ShowInt(o, NativeListPosition(h, "L", NULL, 1, 0));
}
static void Trim(ClientHandle h, Shown* o) {
  ShowBool(o, NativeListTrim(h, "L", 1, -1));
}
/* On the wire the count stands before the value, and its sign is kept. */
static void Remove(ClientHandle h, Shown* o) {
  ShowInt(o, NativeListRemove(h, "L", -2, "v"));
}

/* The replies :1 and :12 both give 1, and :0 gives 0, so the result is not tied to the exact
   number 1. */
static void HashSet(ClientHandle h, Shown* o) {
  ShowBool(o, NativeHashSet(h, "H", "f", "v"));
}
static void HashSetCr(ClientHandle h, Shown* o) {
  ShowBool(o, NativeHashSet(h, "H", "f", "a\rb"));
}
static void HashGet(ClientHandle h, Shown* o) {
  ShowText(o, NativeHashGet(h, "H", "f"));
}
static void HashDelete(ClientHandle h, Shown* o) {
  ShowBool(o, NativeHashDelete(h, "H", "f"));
}
static void HashExists(ClientHandle h, Shown* o) {
  ShowBool(o, NativeHashFieldExists(h, "H", "f"));
}
/* A repeated field keeps its first place and takes its last value: name Ann, age 30, name Bea is
   sent as name Bea age 30. */
static void MultiRepeated(ClientHandle h, Shown* o) {
  ShowBool(o, NativeHashMultiSet(h, "H", "name Ann age 30 name Bea"));
}
/* Runs of blanks count as one separator, and those at either end are dropped. */
static void MultiBlanks(ClientHandle h, Shown* o) {
  ShowBool(o, NativeHashMultiSet(h, "H", "  name   Ann "));
}
/* Name and name are different fields, so both pairs are sent. */
static void MultiCase(ClientHandle h, Shown* o) {
  ShowBool(o, NativeHashMultiSet(h, "H", "Name Ann name Bea"));
}
static void MultiApostrophe(ClientHandle h, Shown* o) {
  ShowBool(o, NativeHashMultiSet(h, "H", "f it's"));
}
/* A tab does not separate here either, so the field is a, tab, b and the value is c. */
static void MultiTab(ClientHandle h, Shown* o) {
  ShowBool(o, NativeHashMultiSet(h, "H", "a\tb c"));
}
/* Unlike the argument text of NativeExecuteCommand, this text is split at blanks without regard to
   quotes. It gives three pieces, f and two halves of the phrase, and the odd number is refused. */
static void MultiQuoted(ClientHandle h, Shown* o) {
  ShowBool(o, NativeHashMultiSet(h, "H", "f \"a b\""));
}
/* The last field has no value, so nothing is sent, not even the complete first pair. */
static void MultiOdd(ClientHandle h, Shown* o) {
  ShowBool(o, NativeHashMultiSet(h, "H", "name Ann age"));
}
/* A NULL text holds no pairs, and zero is an even count, so HMSET H is still sent and the server's
   reply decides the result. */
static void MultiNull(ClientHandle h, Shown* o) {
  ShowBool(o, NativeHashMultiSet(h, "H", NULL));
}
static void MultiLf(ClientHandle h, Shown* o) {
  ShowBool(o, NativeHashMultiSet(h, "H", "f a\nb"));
}
/* Elements pair up as field and value. A repeated field keeps its last value, 2 in its row, and a
   lone element without a partner gives an empty dictionary. */
static void GetAll(ClientHandle h, Shown* o) {
  ShowDictionary(o, NativeHashGetAll(h, "H"));
}

/* Adds one more result to what is already shown, so a function with several calls yields one text
   such as "1 1 1 0". isBool only chooses the renderer; without this step each Show call would need
   its own row. */
static void ShowMore(Shown* o, uint8_t isBool, int32_t value) {
  Shown more;
  if (isBool) {
    ShowBool(&more, (uint8_t)value);
  } else {
    ShowInt(&more, value);
  }
  ShowAlso(o, &more);
}
static void PipelineOff(ClientHandle h, Shown* o) {
  ShowBool(o, NativeSetPipelineMode(h, 0));
  ShowMore(o, 1, NativeIsPipelineMode(h));
}
/* Switching on a second time succeeds as well and leaves the queue empty. */
static void PipelineOnTwice(ClientHandle h, Shown* o) {
  ShowBool(o, NativeSetPipelineMode(h, 1));
  ShowMore(o, 1, NativeSetPipelineMode(h, 1));
  ShowMore(o, 1, NativeIsPipelineMode(h));
  ShowMore(o, 0, NativeGetQueuedCommandCount(h));
}
/* The argument is a byte, and 2 counts as on; the mode reads back as 1, not 2. */
static void PipelineOnTwo(ClientHandle h, Shown* o) {
  ShowBool(o, NativeSetPipelineMode(h, 2));
  ShowMore(o, 1, NativeIsPipelineMode(h));
}
/* Pins the defaults that other tests rely on: batch size 1000, nothing queued, mode off. */
static void NewClientState(ClientHandle h, Shown* o) {
  ShowInt(o, NativeGetBatchSize(h));
  ShowMore(o, 0, NativeGetQueuedCommandCount(h));
  ShowMore(o, 1, NativeIsPipelineMode(h));
}
/* Both 0 and -5 are refused, and the size stays at its default of 1000. */
static void BatchBelowOne(ClientHandle h, Shown* o) {
  ShowBool(o, NativeSetBatchSize(h, 0));
  ShowMore(o, 1, NativeSetBatchSize(h, -5));
  ShowMore(o, 0, NativeGetBatchSize(h));
}
/* A size above the maximum is lowered to 10000 and reported as success, whereas one below 1 is
   refused. */
static void BatchAboveMax(ClientHandle h, Shown* o) {
  ShowBool(o, NativeSetBatchSize(h, 10001));
  ShowMore(o, 0, NativeGetBatchSize(h));
}
static void BatchOne(ClientHandle h, Shown* o) {
  ShowBool(o, NativeSetBatchSize(h, 1));
  ShowMore(o, 0, NativeGetBatchSize(h));
}
/* Nothing waits on a new client, so the result is an empty text, shown as two quotes and not as
   (null). */
static void FlushEmpty(ClientHandle h, Shown* o) {
  ShowText(o, NativeFlushPipeline(h));
}

/* The columns are the name, the server's reply or NULL for none, the function, the bytes sent, the
   text shown, and a last text made of 0, -1, (null), [] or {}. Shown texts are escaped twice,
   because ShowText adds quotes and spells out line ends itself. */
const WireCase kWireCases[] = {
    /* Commands, strings and keys. */
    {"auth", "+OK\r\n", AuthOk, "AUTH secret\r\n", "1", "0"},
    {"auth null password", "-ERR invalid password\r\n", AuthNull, "AUTH \"\"\r\n", "0", "0"},
    {"exec quoted phrase stays one argument", "+OK\r\n", ExecPhrase, "SET k \"Hello World\"\r\n",
     "\"+OK\\r\\n\"", "(null)"},
    {"exec blanks around the argument", "+v\r\n", ExecBlanks, "GET k\r\n", "\"+v\\r\\n\"",
     "(null)"},
    {"exec null arguments", "+PONG\r\n", ExecNoArgs, "PING\r\n", "\"+PONG\\r\\n\"", "(null)"},
    {"exec apostrophe", ":1\r\n", ExecApostrophe, "LPUSH L \"it's\"\r\n", "\":1\\r\\n\"", "(null)"},
    {"exec tab stays in its piece", "+OK\r\n", ExecTab, "ECHO \"a\tb\" c\r\n", "\"+OK\\r\\n\"",
     "(null)"},
    {"exec command with a blank goes whole", "+OK\r\n", ExecCommandBlank, "CLIENT LIST\r\n",
     "\"+OK\\r\\n\"", "(null)"},
    {"exec null command", "-ERR unknown command\r\n", ExecNullCommand, " x\r\n",
     "\"-ERR unknown command\\r\\n\"", "(null)"},
    {"exec empty line reads nothing", NULL, ExecEmptyLine, "\r\n", "\"\"", "(null)"},
    {"exec line without words reads nothing", NULL, ExecWordlessLine, "\t\r\n", "\"\"", "(null)"},
    {"exec unclosed quote", "+OK\r\n", ExecUnclosedQuote, "SET k \"a b\"\r\n", "\"+OK\\r\\n\"",
     "(null)"},
    {"exec LF in argument refused", NULL, ExecLfArgument, "", "(null)", "(null)"},
    {"exec CR in command refused", NULL, ExecCrCommand, "", "(null)", "(null)"},
    {"exec ill-formed command", "+v\r\n", ExecBadUtf8Command, "GET\xEF\xBF\xBD k\r\n",
     "\"+v\\r\\n\"", "(null)"},
    {"set", "+OK\r\n", SetPlain, "SET k v\r\n", "1", "0"},
    {"set foreign reply", "-ERR wrong type\r\n", SetPlain, "SET k v\r\n", "0", "0"},
    {"set value with blank", "+OK\r\n", SetBlank, "SET k \"a b\"\r\n", "1", "0"},
    {"set null key and value", "+OK\r\n", SetNulls, "SET \"\" \"\"\r\n", "1", "0"},
    {"set ill-formed UTF-8", "+OK\r\n", SetBadUtf8,
     "SET k\xEF\xBF\xBD \xEF\xBF\xBD\xEF\xBF\xBD|\xEF\xBF\xBD|\xEF\xBF\xBD\r\n", "1", "0"},
    {"set CR LF refused", NULL, SetCrLf, "", "0", "0"},
    {"get", "+v\r\n", GetPlain, "GET k\r\n", "\"v\"", "(null)"},
    {"get error reply gives empty text", "-ERR no\r\n", GetPlain, "GET k\r\n", "\"\"", "(null)"},
    {"get non-ASCII", "+\xC3\xA9\r\n", GetPlain, "GET k\r\n", "\"\\xC3\\xA9\"", "(null)"},
    {"delete keeps the sign", ":-2\r\n", DeletePlain, "DEL k\r\n", "-2", "0"},
    {"delete foreign reply", "+OK\r\n", DeletePlain, "DEL k\r\n", "0", "0"},
    {"keys null pattern", "+a\nb\r\n", KeysNull, "KEYS *\r\n", "\"a\\nb\"", "(null)"},
    {"keys empty pattern", "+a\r\n", KeysEmpty, "KEYS \"\"\r\n", "\"a\"", "(null)"},
    {"keys empty key in the middle", "+a\n\nc\r\n", KeysPattern, "KEYS user:*\r\n", "\"a\\n\\nc\"",
     "(null)"},
    {"keys none", "+\r\n", KeysPattern, "KEYS user:*\r\n", "(null)", "(null)"},
    /* Lists. */
    {"lpush", ":3\r\n", LeftPush, "LPUSH L v\r\n", "3", "0"},
    {"lpush null value", ":1\r\n", LeftPushNull, "LPUSH L \"\"\r\n", "1", "0"},
    {"rpush value with blank", ":2\r\n", RightPushBlank, "RPUSH L \"a b\"\r\n", "2", "0"},
    {"rpush LF refused", NULL, RightPushLf, "", "0", "0"},
    {"lpop", "+x\r\n", LeftPop, "LPOP L\r\n", "\"x\"", "(null)"},
    {"lpop error reply gives empty text", "-ERR\r\n", LeftPop, "LPOP L\r\n", "\"\"", "(null)"},
    {"rpop", "+y\r\n", RightPop, "RPOP L\r\n", "\"y\"", "(null)"},
    {"llen", ":7\r\n", Length, "LLEN L\r\n", "7", "0"},
    {"lrange", "*3\r\n+a\r\n+b\r\n+c\r\n", Range, "LRANGE L 0 -1\r\n", "[\"a\",\"b\",\"c\"]", "[]"},
    {"lrange empty array", "*0\r\n", Range, "LRANGE L 0 -1\r\n", "[]", "[]"},
    {"lrange not an array", "-ERR\r\n", Range, "LRANGE L 0 -1\r\n", "[]", "[]"},
    {"lindex", "+c\r\n", Index, "LINDEX L -1\r\n", "\"c\"", "(null)"},
    {"lset", "+OK\r\n", ListSet, "LSET L -2 z\r\n", "1", "0"},
    {"lpos", ":1\r\n", Position, "LPOS L b\r\n", "1", "-1"},
    {"lpos rank and maxlen", ":4\r\n", PositionRankMax, "LPOS L b RANK -1 MAXLEN 5\r\n", "4", "-1"},
    {"lpos null element, no match", "$-1\r\n", PositionNull, "LPOS L \"\"\r\n", "-1", "-1"},
    {"ltrim", "+OK\r\n", Trim, "LTRIM L 1 -1\r\n", "1", "0"},
    {"lrem", ":2\r\n", Remove, "LREM L -2 v\r\n", "2", "0"},
    /* Hashes. */
    {"hset", ":1\r\n", HashSet, "HSET H f v\r\n", "1", "0"},
    {"hset :12 counts as yes", ":12\r\n", HashSet, "HSET H f v\r\n", "1", "0"},
    {"hset :0", ":0\r\n", HashSet, "HSET H f v\r\n", "0", "0"},
    {"hset CR refused", NULL, HashSetCr, "", "0", "0"},
    {"hget", "+v\r\n", HashGet, "HGET H f\r\n", "\"v\"", "(null)"},
    {"hdel", ":1\r\n", HashDelete, "HDEL H f\r\n", "1", "0"},
    {"hexists", ":1\r\n", HashExists, "HEXISTS H f\r\n", "1", "0"},
    {"hmset repeated field keeps its place", "+OK\r\n", MultiRepeated,
     "HMSET H name Bea age 30\r\n", "1", "0"},
    {"hmset blanks", "+OK\r\n", MultiBlanks, "HMSET H name Ann\r\n", "1", "0"},
    {"hmset fields compare by case", "+OK\r\n", MultiCase, "HMSET H Name Ann name Bea\r\n", "1",
     "0"},
    {"hmset apostrophe", "+OK\r\n", MultiApostrophe, "HMSET H f \"it's\"\r\n", "1", "0"},
    {"hmset tab joins a piece", "+OK\r\n", MultiTab, "HMSET H \"a\tb\" c\r\n", "1", "0"},
    {"hmset quoted value falls apart", NULL, MultiQuoted, "", "0", "0"},
    {"hmset odd count", NULL, MultiOdd, "", "0", "0"},
    {"hmset null text", "+OK\r\n", MultiNull, "HMSET H\r\n", "1", "0"},
    {"hmset LF refused", NULL, MultiLf, "", "0", "0"},
    {"hgetall", "*4\r\n+f\r\n+v\r\n+g\r\n+w\r\n", GetAll, "HGETALL H\r\n",
     "{\"f\":\"v\",\"g\":\"w\"}", "{}"},
    {"hgetall repeated field", "*4\r\n+f\r\n+1\r\n+f\r\n+2\r\n", GetAll, "HGETALL H\r\n",
     "{\"f\":\"2\"}", "{}"},
    {"hgetall one element", "*1\r\n+f\r\n", GetAll, "HGETALL H\r\n", "{}", "{}"},
    /* Pipelining settings: no traffic of their own. */
    {"pipelining off on a new client", NULL, PipelineOff, "", "1 0", "0 0"},
    {"pipelining on twice", NULL, PipelineOnTwice, "", "1 1 1 0", "0 0 0 0"},
    {"pipelining on with the byte 2", NULL, PipelineOnTwo, "", "1 1", "0 0"},
    {"new client settings", NULL, NewClientState, "", "1000 0 0", "0 0 0"},
    {"batch size below 1 refused", NULL, BatchBelowOne, "", "0 0 1000", "0 0 0"},
    {"batch size lowered to 10000", NULL, BatchAboveMax, "", "1 10000", "0 0"},
    {"batch size 1", NULL, BatchOne, "", "1 1", "0 0"},
    {"flush of an empty queue", NULL, FlushEmpty, "", "\"\"", "(null)"},
};

/* Computed beside the table, where the compiler knows how many rows there are, so adding a row
   needs no change here. */
const size_t kWireCaseCount = sizeof kWireCases / sizeof kWireCases[0];
