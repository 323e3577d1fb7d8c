// The entry points with a boolean result, defined with a 32-bit result so that the whole
// return register is 0 or 1 (see boolean_entry_points.h). This unit must not see corvane.h.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "capi/boolean_entry_points.h"
#include "capi/frame.h"
#include "client/field_map.h"
#include "client/request.h"

#ifdef CORVANE_H
#error "corvane.h declares these entry points with a one-byte result"
#endif

// Declaring each entry point from the shared list before its definition ties the two together: C
// linkage allows no overloads, so a definition whose arguments differ from the list fails to
// compile. The default visibility given here also carries over to the definitions below.
#define CORVANE_DECLARE_WIDE(name, ...) \
  extern "C" __attribute__((visibility("default"))) std::uint32_t name(__VA_ARGS__);
CORVANE_BOOLEAN_ENTRY_POINTS(CORVANE_DECLARE_WIDE)
#undef CORVANE_DECLARE_WIDE

namespace corvane::capi {
namespace {

// Both constants have the full width of the result, so a lambda that returns kTrue already yields
// 32 bits, with no narrower boolean in between.
constexpr std::uint32_t kFalse = 0;
constexpr std::uint32_t kTrue = 1;

// A whole hash as "f1 v1 f2 v2"; nothing for an odd number of pieces.
bool ParseFieldsAndValues(std::string_view text, FieldMap& fields) {
  // The count is checked before anything is stored, so an odd number of pieces leaves fields
  // untouched. Zero pieces count as even and give true with no field added.
  std::vector<std::string> pieces = request::SplitAtBlanks(text);
  if (pieces.size() % 2 != 0) return false;
  // Steps through name and value pairs: "f1 v1 f2 v2" gives four pieces, stored at i = 0 and i =
  // 2. The even count is what keeps pieces[i + 1] in range.
  for (std::size_t i = 0; i < pieces.size(); i += 2) {
    fields.Set(std::move(pieces[i]), std::move(pieces[i + 1]));
  }
  return true;
}

}  // namespace
}  // namespace corvane::capi

using corvane::CorvaneClient;
using namespace corvane::capi;

extern "C" {

// As in the other entry points here, the C strings go through Text inside the lambda, which holds
// the arguments by reference and so must run before this function returns.
std::uint32_t NativeAuthenticate(ClientHandle handle, const char* password) {
  return WithClient(handle, kFalse,
                    [&](CorvaneClient& c) { return c.Authenticate(Text(password)); });
}

std::uint32_t NativeStringSet(ClientHandle handle, const char* key, const char* value) {
  return WithClient(handle, kFalse,
                    [&](CorvaneClient& c) { return c.StringSet(Text(key), Text(value)); });
}

// The index is handed on as it came, with no range check at this level; the result is whatever
// ListSet reports.
std::uint32_t NativeListSet(ClientHandle handle, const char* key, std::int32_t index,
                            const char* value) {
  return WithClient(handle, kFalse,
                    [&](CorvaneClient& c) { return c.ListSet(Text(key), index, Text(value)); });
}

std::uint32_t NativeListTrim(ClientHandle handle, const char* key, std::int32_t start,
                             std::int32_t stop) {
  return WithClient(handle, kFalse,
                    [&](CorvaneClient& c) { return c.ListTrim(Text(key), start, stop); });
}

std::uint32_t NativeHashSet(ClientHandle handle, const char* key, const char* field,
                            const char* value) {
  return WithClient(handle, kFalse, [&](CorvaneClient& c) {
    return c.HashSet(Text(key), Text(field), Text(value));
  });
}

std::uint32_t NativeHashDelete(ClientHandle handle, const char* key, const char* field) {
  return WithClient(handle, kFalse,
                    [&](CorvaneClient& c) { return c.HashDelete(Text(key), Text(field)); });
}

std::uint32_t NativeHashFieldExists(ClientHandle handle, const char* key, const char* field) {
  return WithClient(handle, kFalse,
                    [&](CorvaneClient& c) { return c.HashFieldExists(Text(key), Text(field)); });
}

std::uint32_t NativeHashMultiSet(ClientHandle handle, const char* key,
                                 const char* fieldsAndValues) {
  // The map lives only for this call. When the text does not split into pairs, && stops before
  // HashMultiSet, so no command is issued and the result is 0.
  return WithClient(handle, kFalse, [&](CorvaneClient& c) {
    corvane::FieldMap fields;
    return ParseFieldsAndValues(Text(fieldsAndValues), fields) && c.HashMultiSet(Text(key), fields);
  });
}

// Any nonzero enabled switches the mode on, not just 1.
std::uint32_t NativeSetPipelineMode(ClientHandle handle, std::uint8_t enabled) {
  return WithClient(handle, kFalse, [&](CorvaneClient& c) {
    c.SetPipelineMode(enabled != 0);
    // Switching off always flushes; the replies of what waited are dropped.
    if (enabled == 0) c.ProcessCommandQueue();
    // The result says that the mode was set; it tells nothing about how the commands flushed above
    // fared.
    return kTrue;
  });
}

std::uint32_t NativeIsPipelineMode(ClientHandle handle) {
  return WithClient(handle, kFalse, [&](CorvaneClient& c) { return c.PipelineMode(); });
}

// Passes size on unchanged and returns 1 once SetBatchSize has returned, so the result does not
// show which size is in force.
std::uint32_t NativeSetBatchSize(ClientHandle handle, std::int32_t size) {
  return WithClient(handle, kFalse, [&](CorvaneClient& c) {
    c.SetBatchSize(size);
    return kTrue;
  });
}

}  // extern "C"
