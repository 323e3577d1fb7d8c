/*
 * Renders results as printable text and keeps the tally of failed and skipped checks. The Show
 * functions fill a fixed-size Shown, cutting off what does not fit. A failed check prints its
 * place, the context if one is set, and the details, then returns 0, so the test decides whether
 * to go on. The tally and the context are plain statics with no lock.
 */
#include "check.h"

#include <stdio.h>
#include <string.h>

#include "show.h"

static int failures;
static int skips;
static const char* context;

static void Append(Shown* out, const char* text) {
  size_t used = strlen(out->text);
  /* The room includes the terminating NUL, so 1 means full. The buffer must already hold a string,
     which is why callers empty it before the first append. */
  size_t room = sizeof out->text - used;
  if (room > 1) snprintf(out->text + used, room, "%s", text);
}

static void AppendQuoted(Shown* out, const char* bytes) {
  char piece[8];
  Append(out, "\"");
  for (; *bytes != '\0'; ++bytes) {
    /* Where char is signed, byte 0xC3 would otherwise widen to a negative int and print as
       FFFFFFC3 instead of \xC3. */
    unsigned char c = (unsigned char)*bytes;
    if (c == '\r') {
      Append(out, "\\r");
    } else if (c == '\n') {
      Append(out, "\\n");
    } else if (c == '\t') {
      Append(out, "\\t");
    } else if (c < 0x20 || c >= 0x7F) {
      snprintf(piece, sizeof piece, "\\x%02X", c);
      Append(out, piece);
    } else {
      piece[0] = (char)c;
      piece[1] = '\0';
      Append(out, piece);
    }
  }
  Append(out, "\"");
}

void ShowBool(Shown* out, uint8_t value) {
  snprintf(out->text, sizeof out->text, "%d", value);
}

void ShowInt(Shown* out, int32_t value) {
  snprintf(out->text, sizeof out->text, "%ld", (long)value);
}

void ShowBytes(Shown* out, const char* bytes) {
  out->text[0] = '\0';
  AppendQuoted(out, bytes);
}

/* Takes ownership of text: it is freed once its bytes are copied, so the caller must not use it
   again. A null shows without quotes, unlike the string "(null)". */
void ShowText(Shown* out, char* text) {
  if (text == NULL) {
    snprintf(out->text, sizeof out->text, "(null)");
    return;
  }
  ShowBytes(out, text);
  NativeFreeString(text);
}

void ShowList(Shown* out, NativeStringList list) {
  int32_t i;
  out->text[0] = '\0';
  /* The pointer must be null exactly when the count is 0. A null with count 2, or a pointer with
     count 0, is reported without being walked or freed. */
  if ((list.Items == NULL) != (list.Count == 0)) {
    snprintf(out->text, sizeof out->text, "(bad record: count %ld)", (long)list.Count);
    return;
  }
  Append(out, "[");
  for (i = 0; i < list.Count; ++i) {
    if (i > 0) Append(out, ",");
    if (list.Items[i] == NULL) {
      Append(out, "(null)");
    } else {
      AppendQuoted(out, list.Items[i]);
    }
  }
  Append(out, "]");
  NativeFreeStringList(list);
}

void ShowDictionary(Shown* out, NativeDictionary dictionary) {
  int32_t i;
  out->text[0] = '\0';
  if ((dictionary.Pairs == NULL) != (dictionary.Count == 0)) {
    snprintf(out->text, sizeof out->text, "(bad record: count %ld)", (long)dictionary.Count);
    return;
  }
  Append(out, "{");
  for (i = 0; i < dictionary.Count; ++i) {
    if (i > 0) Append(out, ",");
    AppendQuoted(out, dictionary.Pairs[i].Key);
    Append(out, ":");
    AppendQuoted(out, dictionary.Pairs[i].Value);
  }
  Append(out, "}");
  NativeFreeDictionary(dictionary);
}

void ShowAlso(Shown* out, const Shown* more) {
  Append(out, " ");
  Append(out, more->text);
}

static void Fail(const char* file, int line) {
  ++failures;
  printf("%s:%d: failure", file, line);
  if (context != NULL) printf(" [%s]", context);
  printf("\n");
}

int CheckTrue(int condition, const char* what, const char* file, int line) {
  if (condition) return 1;
  Fail(file, line);
  printf("  expected true: %s\n", what);
  return 0;
}

int CheckTexts(const char* actual, const char* expected, const char* what, const char* file,
               int line) {
  Shown a, e;
  /* strcmp needs two real strings, so nulls are settled apart: null matches only null, and null
     against "" fails. */
  if (actual != NULL && expected != NULL && strcmp(actual, expected) == 0) return 1;
  if (actual == NULL && expected == NULL) return 1;
  Fail(file, line);
  if (actual == NULL) {
    snprintf(a.text, sizeof a.text, "(null)");
  } else {
    ShowBytes(&a, actual);
  }
  if (expected == NULL) {
    snprintf(e.text, sizeof e.text, "(null)");
  } else {
    ShowBytes(&e, expected);
  }
  printf("  %s\n    is: %s\n  want: %s\n", what, a.text, e.text);
  return 0;
}

int CheckInts(long long actual, long long expected, const char* what, const char* file, int line) {
  if (actual == expected) return 1;
  Fail(file, line);
  printf("  %s\n    is: %lld\n  want: %lld\n", what, actual, expected);
  return 0;
}

int CheckServer(const void* server, const char* file, int line) {
  if (server != NULL) return 1;
  Fail(file, line);
  printf("  the server did not start\n");
  return 0;
}

void SetCheckContext(const char* text) {
  /* Keeps the pointer, not a copy: the text must stay valid until the next call replaces it, and
     NULL clears it. */
  context = text;
}

int CheckFailures(void) {
  return failures;
}

void CheckSkip(const char* why) {
  printf("skipped: %s\n", why);
  ++skips;
}

int CheckSkips(void) {
  return skips;
}
