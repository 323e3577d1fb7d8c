#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "capi/corvane.h"
#include "client/field_map.h"

// Conversion of the client's answers into native memory that the foreign caller owns, and its
// release. A refused allocation throws std::bad_alloc after everything allocated earlier in
// the same conversion has been released.
namespace corvane::capi {

// Where native results come from. Callers release them with free(), so every heap must hand
// out malloc blocks; tests wrap malloc to count blocks and refuse chosen allocations.
struct NativeHeap {
  void* (*allocate)(std::size_t size);
  void (*release)(void* block);
};
const NativeHeap& MallocHeap();

// The UTF-8 bytes and one NUL; the empty text is a one-byte block.
char* MarshalString(std::string_view text, const NativeHeap& heap = MallocHeap());
// The texts joined by LF as one native text; nullptr for an empty list.
char* MarshalStringListResult(std::span<const std::string> texts,
                              const NativeHeap& heap = MallocHeap());
// One native text per element; the empty record for an empty list.
NativeStringList MarshalStringList(std::span<const std::string> texts,
                                   const NativeHeap& heap = MallocHeap());
// One pair of native texts per entry, in the map's order; the empty record for an empty map.
NativeDictionary MarshalDictionary(const FieldMap& fields, const NativeHeap& heap = MallocHeap());

// Release what the conversions built. A record with no array or a count below 1 releases
// nothing; null elements are skipped.
void ReleaseStringList(NativeStringList list, const NativeHeap& heap = MallocHeap()) noexcept;
void ReleaseDictionary(NativeDictionary dictionary, const NativeHeap& heap = MallocHeap()) noexcept;

}  // namespace corvane::capi
