// Compiled only for its checks: the boolean entry points that corvane.h declares have the names
// and argument types of the list that their definitions are written against, and one byte as
// their result.
#include <cstdint>
#include <type_traits>

#include "capi/boolean_entry_points.h"
#include "capi/corvane.h"
// Its ClientHandle is the one the definitions use; a second typedef must name the same type.
#include "capi/registry.h"

#define CORVANE_CHECK_DECLARATION(name, ...)                               \
  static_assert(std::is_same_v<decltype(name), std::uint8_t(__VA_ARGS__)>, \
                #name " in corvane.h differs from boolean_entry_points.h");
CORVANE_BOOLEAN_ENTRY_POINTS(CORVANE_CHECK_DECLARATION)
