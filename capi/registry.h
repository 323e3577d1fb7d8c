#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

#include "client/corvane_client.h"

// The handle type of corvane.h, declared again for the units that must not see that header.
typedef struct CorvaneClientHandle* ClientHandle;

namespace corvane::capi {

// The live handles of the process, in a table of slots. A handle is its slot's index and that
// slot's generation, which grows with every client the slot holds, so a value is never handed
// out twice and a stale or invented one can only miss.
//
// Find takes no lock: it reads only atomics and the slot of a live handle, which no other
// thread changes while a call with that handle runs (the caller serialises those calls). Add
// and Remove take one writers' lock.
class HandleRegistry {
 public:
  // Takes the client; answers its new handle, never 0. Throws when no slot is left.
  ClientHandle Add(std::unique_ptr<CorvaneClient> client);
  // The client a live handle names, or nullptr. Never fails, changes nothing.
  CorvaneClient* Find(ClientHandle handle) const noexcept;
  // Ends the handle and hands its client back; nullptr when the handle is not live.
  std::unique_ptr<CorvaneClient> Remove(ClientHandle handle);

 private:
  struct Slot {
    std::atomic<std::uintptr_t> handle{0};  // the live handle held here; 0 while free
    CorvaneClient* client = nullptr;        // set while a handle is live here
    std::uintptr_t generation = 0;          // of the last handle given out; writers only
  };
  static constexpr int kIndexBits = 22;
  static constexpr int kPageBits = 10;
  static constexpr int kGenerationBits = std::numeric_limits<std::uintptr_t>::digits - kIndexBits;
  static constexpr std::uintptr_t kLastGeneration = (std::uintptr_t{1} << kGenerationBits) - 1;
  static constexpr std::uint32_t kPageSize = 1u << kPageBits;
  static constexpr std::uint32_t kSlotCount = 1u << kIndexBits;

  static std::uint32_t IndexOf(std::uintptr_t id) noexcept {
    return static_cast<std::uint32_t>(id >> kGenerationBits);
  }
  // The slot that the index of id names, or nullptr before its page exists.
  Slot* SlotOf(std::uintptr_t id) const noexcept {
    const std::uint32_t index = IndexOf(id);
    Slot* page = pages_[index >> kPageBits].load(std::memory_order_acquire);
    return page == nullptr ? nullptr : &page[index & (kPageSize - 1)];
  }
  std::uint32_t TakeFreeIndex();

  std::mutex writers_;
  // Pages are made on demand and kept for the life of the process.
  std::array<std::atomic<Slot*>, kSlotCount / kPageSize> pages_{};
  // Slots to reuse; its capacity always covers every slot, so Remove never allocates.
  std::vector<std::uint32_t> free_;
  std::uint32_t used_ = 0;  // slots taken into use so far
};

inline CorvaneClient* HandleRegistry::Find(ClientHandle handle) const noexcept {
  const auto id = reinterpret_cast<std::uintptr_t>(handle);
  if (id == 0) return nullptr;
  const Slot* slot = SlotOf(id);
  // Equal only while this very handle is live, and it stays live until the caller's call ends.
  if (slot == nullptr || slot->handle.load(std::memory_order_acquire) != id) return nullptr;
  return slot->client;
}

// The registry of the process; never destroyed, so calls on foreign threads during process
// exit still find it.
inline HandleRegistry& Handles() {
  static HandleRegistry* const registry = new HandleRegistry;
  return *registry;
}

inline CorvaneClient* GetClientFromHandle(ClientHandle handle) {
  return Handles().Find(handle);
}

}  // namespace corvane::capi
