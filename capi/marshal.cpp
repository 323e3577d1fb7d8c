/*
 * Copies strings and field maps into heap blocks that C callers can free, and releases such
 * blocks. The list and dictionary conversions allocate a zeroed array, then fill it text by text
 * through MarshalString; a failure part-way runs the matching release function and rethrows. A
 * conversion and its release must use the same heap, since the blocks carry no note of their
 * origin.
 */
#include "capi/marshal.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

namespace corvane::capi {
namespace {

void* Allocate(const NativeHeap& heap, std::size_t size) {
  void* block = heap.allocate(size);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

// The records carry a signed 32-bit count.
std::int32_t RecordCount(std::size_t size) {
  if (size > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    throw std::length_error("too many elements for a native record");
  }
  return static_cast<std::int32_t>(size);
}

// Allocates an array of count elements, every element zero, so that a record released after a
// failure part-way skips the places not yet filled.
template <typename Element>
Element* AllocateZeroed(const NativeHeap& heap, std::int32_t count) {
  // Cannot overflow a 64-bit size: count is below 2^31 and the elements are 8 or 16 bytes. Three
  // pairs take 48 bytes.
  const auto size = static_cast<std::size_t>(count) * sizeof(Element);
  auto* array = static_cast<Element*>(Allocate(heap, size));
  std::memset(static_cast<void*>(array), 0, size);
  return array;
}

void* MallocBlock(std::size_t size) {
  return std::malloc(size);
}
void FreeBlock(void* block) {
  std::free(block);
}

}  // namespace

const NativeHeap& MallocHeap() {
  static constexpr NativeHeap heap{&MallocBlock, &FreeBlock};
  return heap;
}

char* MarshalString(std::string_view text, const NativeHeap& heap) {
  // One byte more than the text for the NUL: "abc" takes 4 bytes, the empty text 1.
  auto* block = static_cast<char*>(Allocate(heap, text.size() + 1));
  // An empty view may have a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (!text.empty()) std::memcpy(block, text.data(), text.size());
  block[text.size()] = '\0';
  return block;
}

char* MarshalStringListResult(std::span<const std::string> texts, const NativeHeap& heap) {
  if (texts.empty()) return nullptr;
  std::string joined;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) joined += '\n';
    joined += texts[i];
  }
  return MarshalString(joined, heap);
}

NativeStringList MarshalStringList(std::span<const std::string> texts, const NativeHeap& heap) {
  if (texts.empty()) return NativeStringList{nullptr, 0};
  // Checked before the first allocation, so a throw here leaves nothing to release.
  const std::int32_t count = RecordCount(texts.size());
  NativeStringList list{AllocateZeroed<char*>(heap, count), count};
  try {
    for (std::int32_t i = 0; i < count; ++i) list.Items[i] = MarshalString(texts[i], heap);
  } catch (...) {
    // If the second of three texts is refused, Items holds one block and two nulls; the release
    // frees that block and then the array.
    ReleaseStringList(list, heap);
    throw;
  }
  return list;
}

NativeDictionary MarshalDictionary(const FieldMap& fields, const NativeHeap& heap) {
  if (fields.empty()) return NativeDictionary{nullptr, 0};
  const std::int32_t count = RecordCount(fields.size());
  NativeDictionary dictionary{AllocateZeroed<NativeKeyValuePair>(heap, count), count};
  try {
    for (std::int32_t i = 0; i < count; ++i) {
      const auto& [field, value] = fields[static_cast<std::size_t>(i)];
      dictionary.Pairs[i].Key = MarshalString(field, heap);
      // If this copy throws, Value is still null from the zeroing while Key is set, and the
      // release frees just the Key of this pair.
      dictionary.Pairs[i].Value = MarshalString(value, heap);
    }
  } catch (...) {
    ReleaseDictionary(dictionary, heap);
    throw;
  }
  return dictionary;
}

void ReleaseStringList(NativeStringList list, const NativeHeap& heap) noexcept {
  if (list.Items == nullptr || list.Count <= 0) return;
  for (std::int32_t i = 0; i < list.Count; ++i) {
    if (list.Items[i] != nullptr) heap.release(list.Items[i]);
  }
  // The array goes last because the loop reads the element pointers from it.
  heap.release(list.Items);
}

void ReleaseDictionary(NativeDictionary dictionary, const NativeHeap& heap) noexcept {
  if (dictionary.Pairs == nullptr || dictionary.Count <= 0) return;
  for (std::int32_t i = 0; i < dictionary.Count; ++i) {
    if (dictionary.Pairs[i].Key != nullptr) heap.release(dictionary.Pairs[i].Key);
    if (dictionary.Pairs[i].Value != nullptr) heap.release(dictionary.Pairs[i].Value);
  }
  heap.release(dictionary.Pairs);
}

}  // namespace corvane::capi
