/*
 * corvane.h - C interface of the Corvane client library (libcorvane.so).
 *
 * Usable from C99 and C++98 on. Every function uses the platform's standard calling convention
 * (System V AMD64 on x86-64 Linux) and may be called on any thread.
 *
 * Types at the boundary:
 *   ClientHandle  an opaque pointer-sized value naming one client; 0 (NULL) means no client.
 *                 It is never a valid address: store it, compare it with 0, pass it back.
 *   text in       const char*: NUL-terminated UTF-8, read during the call only; NULL is the
 *                 empty text (except where a function says otherwise). Ill-formed UTF-8 is
 *                 replaced by U+FFFD, never rejected.
 *   text out      char*: a new malloc'd block of UTF-8 and one NUL (the empty text is a
 *                 one-byte block); NULL means no client or a failure. Release with
 *                 NativeFreeString.
 *   boolean       uint8_t: 0 false, 1 true (an argument is true when not 0).
 *   integer       int32_t.
 *
 * No function reports why it failed: each answers its neutral result instead (0, -1 for
 * NativeListPosition, NULL, or the empty record { NULL, 0 }) and prints nothing.
 *
 * Ownership: every text, NativeStringList and NativeDictionary returned belongs to the caller,
 * is independent of the client and stays valid after DestroyClient; release each exactly once
 * with its own free function, on any thread. The texts inside a record belong to the record.
 *
 * Calls with the same handle must not overlap; calls with different handles may.
 *
 * Nothing times out. To end a call that waits on the network (resolving the host, connecting,
 * writing, reading), cancel its thread with pthread_cancel, of the default deferred type
 * (asynchronous cancellation is not supported). The thread ends as cancelled, nothing leaks, and
 * the handle's connection is given up: later calls with it answer their neutral result and
 * DestroyClient ends it without waiting. A cancelled DestroyClient has ended its handle.
 */
#ifndef CORVANE_H
#define CORVANE_H

#include <stddef.h>
#include <stdint.h>

#if defined(__GNUC__)
#define CORVANE_API __attribute__((visibility("default")))
#else
#define CORVANE_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Opaque client handle; the structure is never defined. */
typedef struct CorvaneClientHandle* ClientHandle;

/* A list of texts: Items points to Count element texts. Empty record: { NULL, 0 }. */
typedef struct NativeStringList {
  char** Items;
  int32_t Count;
} NativeStringList;

/* One field and its value, both texts of the enclosing NativeDictionary. */
typedef struct NativeKeyValuePair {
  char* Key;
  char* Value;
} NativeKeyValuePair;

/* Field/value pairs in the hash's order: Pairs points to Count records. Empty: { NULL, 0 }. */
typedef struct NativeDictionary {
  NativeKeyValuePair* Pairs;
  int32_t Count;
} NativeDictionary;

/* Layout at the boundary: 16 bytes, alignment 8, fields at offsets 0 and 8. */
#if defined(__cplusplus) && __cplusplus >= 201103L
#define CORVANE_LAYOUT_CHECK(name, condition) static_assert(condition, #name)
#define CORVANE_ALIGN_OF(type, probe) alignof(type)
#else
/* C has alignof only from C11, C++ from C++11: the offset after a char in a probe record tells
   it. */
typedef struct {
  char c;
  NativeStringList t;
} CorvaneAlignProbeStringList;
typedef struct {
  char c;
  NativeDictionary t;
} CorvaneAlignProbeDictionary;
typedef struct {
  char c;
  NativeKeyValuePair t;
} CorvaneAlignProbePair;
#define CORVANE_ALIGN_OF(type, probe) offsetof(probe, t)
#if !defined(__cplusplus) && defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define CORVANE_LAYOUT_CHECK(name, condition) _Static_assert(condition, #name)
#else
/* C99 and C++98: an array of negative size stops the compilation. */
#define CORVANE_LAYOUT_CHECK(name, condition) \
  typedef char corvane_layout_check_##name[(condition) ? 1 : -1]
#endif
#endif

CORVANE_LAYOUT_CHECK(string_list_size, sizeof(NativeStringList) == 16);
CORVANE_LAYOUT_CHECK(string_list_align,
                     CORVANE_ALIGN_OF(NativeStringList, CorvaneAlignProbeStringList) == 8);
CORVANE_LAYOUT_CHECK(string_list_items, offsetof(NativeStringList, Items) == 0);
CORVANE_LAYOUT_CHECK(string_list_count, offsetof(NativeStringList, Count) == 8);
CORVANE_LAYOUT_CHECK(dictionary_size, sizeof(NativeDictionary) == 16);
CORVANE_LAYOUT_CHECK(dictionary_align,
                     CORVANE_ALIGN_OF(NativeDictionary, CorvaneAlignProbeDictionary) == 8);
CORVANE_LAYOUT_CHECK(dictionary_pairs, offsetof(NativeDictionary, Pairs) == 0);
CORVANE_LAYOUT_CHECK(dictionary_count, offsetof(NativeDictionary, Count) == 8);
CORVANE_LAYOUT_CHECK(pair_size, sizeof(NativeKeyValuePair) == 16);
CORVANE_LAYOUT_CHECK(pair_align, CORVANE_ALIGN_OF(NativeKeyValuePair, CorvaneAlignProbePair) == 8);
CORVANE_LAYOUT_CHECK(pair_key, offsetof(NativeKeyValuePair, Key) == 0);
CORVANE_LAYOUT_CHECK(pair_value, offsetof(NativeKeyValuePair, Value) == 8);

#undef CORVANE_LAYOUT_CHECK
#undef CORVANE_ALIGN_OF

/* ---- Clients ---------------------------------------------------------------------------- */

/* Connects to host:port (NULL host: 127.0.0.1); 0 on failure. Release with DestroyClient. */
CORVANE_API ClientHandle CreateClient(const char* host, int32_t port);
/* Sends QUIT while connected, closes and ends the handle; queued commands are dropped. */
CORVANE_API void DestroyClient(ClientHandle handle);

/* ---- Commands, strings and keys --------------------------------------------------------- */

/* AUTH password, sent at once; 1 when the server answered +OK. Nothing to release. */
CORVANE_API uint8_t NativeAuthenticate(ClientHandle handle, const char* password);
/* Any command; arguments split like a typed shell line. Caller frees with NativeFreeString. */
CORVANE_API char* NativeExecuteCommand(ClientHandle handle, const char* command,
                                       const char* arguments);
/* SET key value; 1 on +OK. Nothing to release. */
CORVANE_API uint8_t NativeStringSet(ClientHandle handle, const char* key, const char* value);
/* GET key; the value text. Caller frees with NativeFreeString. */
CORVANE_API char* NativeStringGet(ClientHandle handle, const char* key);
/* DEL key; the count the server answered. Nothing to release. */
CORVANE_API int32_t NativeDelete(ClientHandle handle, const char* key);
/* KEYS pattern (NULL: "*"); keys joined by LF, NULL for none. Caller frees: NativeFreeString. */
CORVANE_API char* NativeKeys(ClientHandle handle, const char* pattern);

/* ---- Lists ------------------------------------------------------------------------------ */

/* LPUSH key value; the new length. Nothing to release. */
CORVANE_API int32_t NativeListLeftPush(ClientHandle handle, const char* key, const char* value);
/* RPUSH key value; the new length. Nothing to release. */
CORVANE_API int32_t NativeListRightPush(ClientHandle handle, const char* key, const char* value);
/* LPOP key; the element. Caller frees with NativeFreeString. */
CORVANE_API char* NativeListLeftPop(ClientHandle handle, const char* key);
/* RPOP key; the element. Caller frees with NativeFreeString. */
CORVANE_API char* NativeListRightPop(ClientHandle handle, const char* key);
/* LLEN key. Nothing to release. */
CORVANE_API int32_t NativeListLength(ClientHandle handle, const char* key);
/* LRANGE key start stop. Caller frees with NativeFreeStringList. */
CORVANE_API NativeStringList NativeListRange(ClientHandle handle, const char* key, int32_t start,
                                             int32_t stop);
/* LINDEX key index; the element. Caller frees with NativeFreeString. */
CORVANE_API char* NativeListIndex(ClientHandle handle, const char* key, int32_t index);
/* LSET key index value; 1 on +OK. Nothing to release. */
CORVANE_API uint8_t NativeListSet(ClientHandle handle, const char* key, int32_t index,
                                  const char* value);
/* LPOS key element [RANK rank unless 1] [MAXLEN maxLength if > 0]; -1 when none. Nothing to
 * release. */
CORVANE_API int32_t NativeListPosition(ClientHandle handle, const char* key, const char* element,
                                       int32_t rank, int32_t maxLength);
/* LTRIM key start stop; 1 on +OK. Nothing to release. */
CORVANE_API uint8_t NativeListTrim(ClientHandle handle, const char* key, int32_t start,
                                   int32_t stop);
/* LREM key count value; the number removed. Nothing to release. */
CORVANE_API int32_t NativeListRemove(ClientHandle handle, const char* key, int32_t count,
                                     const char* value);

/* ---- Hashes ----------------------------------------------------------------------------- */

/* HSET key field value; 1 when the server answered :1. Nothing to release. */
CORVANE_API uint8_t NativeHashSet(ClientHandle handle, const char* key, const char* field,
                                  const char* value);
/* HGET key field; the value. Caller frees with NativeFreeString. */
CORVANE_API char* NativeHashGet(ClientHandle handle, const char* key, const char* field);
/* HDEL key field; 1 when the server answered :1. Nothing to release. */
CORVANE_API uint8_t NativeHashDelete(ClientHandle handle, const char* key, const char* field);
/* HEXISTS key field; 1 when the server answered :1. Nothing to release. */
CORVANE_API uint8_t NativeHashFieldExists(ClientHandle handle, const char* key, const char* field);
/* HMSET key with "f1 v1 f2 v2 ..." split at blanks; an odd count gives 0 and sends nothing.
 * Nothing to release. */
CORVANE_API uint8_t NativeHashMultiSet(ClientHandle handle, const char* key,
                                       const char* fieldsAndValues);
/* HGETALL key. Caller frees with NativeFreeDictionary. */
CORVANE_API NativeDictionary NativeHashGetAll(ClientHandle handle, const char* key);

/* ---- Pipelining ------------------------------------------------------------------------- */

/* Not 0: queue commands; 0: off, and the queue is sent, its replies dropped. Nothing to
 * release. */
CORVANE_API uint8_t NativeSetPipelineMode(ClientHandle handle, uint8_t enabled);
/* 1 while pipelining is on. Nothing to release. */
CORVANE_API uint8_t NativeIsPipelineMode(ClientHandle handle);
/* Lines at which a batch goes out (1 to 10000, larger lowered); 0 for a size below 1. Nothing
 * to release. */
CORVANE_API uint8_t NativeSetBatchSize(ClientHandle handle, int32_t size);
/* The batch size in force. Nothing to release. */
CORVANE_API int32_t NativeGetBatchSize(ClientHandle handle);
/* The number of commands waiting in the queue. Nothing to release. */
CORVANE_API int32_t NativeGetQueuedCommandCount(ClientHandle handle);
/* Sends the queue in one write; the replies as one text. Caller frees with NativeFreeString. */
CORVANE_API char* NativeFlushPipeline(ClientHandle handle);

/* ---- Release ---------------------------------------------------------------------------- */

/* Frees a text from this library; NULL does nothing. */
CORVANE_API void NativeFreeString(char* text);
/* Frees the array and its texts; a record with NULL Items or Count <= 0 does nothing. */
CORVANE_API void NativeFreeStringList(NativeStringList list);
/* Frees the pairs and their texts; a record with NULL Pairs or Count <= 0 does nothing. */
CORVANE_API void NativeFreeDictionary(NativeDictionary dictionary);

#ifdef __cplusplus
}
#endif

#endif /* CORVANE_H */
