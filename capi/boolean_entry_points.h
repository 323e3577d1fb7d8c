#pragma once

#include <cstdint>

// The entry points with a boolean result, by name and argument types.
//
// corvane.h declares them with a one-byte result, which leaves the upper bits of the return
// register to the compiler; a caller that reads all 32 bits would see garbage. Their definitions
// (boolean_entry_points.cpp) never see that header and return a 32-bit 0 or 1, and
// boolean_check.cpp holds the header's declarations to this same list.
#define CORVANE_BOOLEAN_ENTRY_POINTS(X)                                    \
  X(NativeAuthenticate, ClientHandle, const char*)                         \
  X(NativeStringSet, ClientHandle, const char*, const char*)               \
  X(NativeListSet, ClientHandle, const char*, std::int32_t, const char*)   \
  X(NativeListTrim, ClientHandle, const char*, std::int32_t, std::int32_t) \
  X(NativeHashSet, ClientHandle, const char*, const char*, const char*)    \
  X(NativeHashDelete, ClientHandle, const char*, const char*)              \
  X(NativeHashFieldExists, ClientHandle, const char*, const char*)         \
  X(NativeHashMultiSet, ClientHandle, const char*, const char*)            \
  X(NativeSetPipelineMode, ClientHandle, std::uint8_t)                     \
  X(NativeIsPipelineMode, ClientHandle)                                    \
  X(NativeSetBatchSize, ClientHandle, std::int32_t)
