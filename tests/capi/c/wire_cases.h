/* The table of entry-point calls: what each sends to a server that answers `reply`, what it
 * answers, and what it answers when its handle names no client. */
#ifndef CORVANE_TESTS_CAPI_WIRE_CASES_H
#define CORVANE_TESTS_CAPI_WIRE_CASES_H

#include <corvane.h>
#include <stddef.h>

#include "show.h"

typedef struct {
  const char* name;
  /* The server's answer to the request; NULL: no answer. */
  const char* reply;
  void (*call)(ClientHandle handle, Shown* out);
  /* The exact bytes the call sends; "" for none. */
  const char* request;
  const char* result;
  const char* neutral;
} WireCase;

extern const WireCase kWireCases[];
extern const size_t kWireCaseCount;

#endif
