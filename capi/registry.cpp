/*
 * Gives out and ends client handles under one writers' lock. Add takes a slot, a freed one if
 * there is any, and publishes the client by storing its handle last; Remove clears the handle
 * first, then returns the client and frees the slot for reuse.
 */
#include "capi/registry.h"

#include <stdexcept>
#include <utility>

namespace corvane::capi {

std::uint32_t HandleRegistry::TakeFreeIndex() {
  if (!free_.empty()) {
    const std::uint32_t index = free_.back();
    free_.pop_back();
    return index;
  }
  if (used_ == kSlotCount) throw std::length_error("no client handle left");
  // Grown before the slot is taken, so that push_back in Remove has room: to 64 places at the
  // first slot, to 192 at the 65th.
  if (free_.capacity() <= used_) free_.reserve(2 * static_cast<std::size_t>(used_) + 64);
  if (used_ % kPageSize == 0) {
    pages_[used_ >> kPageBits].store(new Slot[kPageSize], std::memory_order_release);
  }
  return used_++;
}

ClientHandle HandleRegistry::Add(std::unique_ptr<CorvaneClient> client) {
  std::lock_guard lock(writers_);
  const std::uint32_t index = TakeFreeIndex();
  Slot& slot = *SlotOf(std::uintptr_t{index} << kGenerationBits);
  // The generation is raised before use, so slot 0 starts with handle 1 and no handle is 0.
  const std::uintptr_t id = (std::uintptr_t{index} << kGenerationBits) | ++slot.generation;
  slot.client = client.release();
  // Stored after the client with release order, so a Find that reads this id also sees the client
  // pointer.
  slot.handle.store(id, std::memory_order_release);
  return reinterpret_cast<ClientHandle>(id);
}

std::unique_ptr<CorvaneClient> HandleRegistry::Remove(ClientHandle handle) {
  const auto id = reinterpret_cast<std::uintptr_t>(handle);
  if (id == 0) return nullptr;
  std::lock_guard lock(writers_);
  Slot* slot = SlotOf(id);
  if (slot == nullptr || slot->handle.load(std::memory_order_relaxed) != id) return nullptr;
  slot->handle.store(0, std::memory_order_release);
  std::unique_ptr<CorvaneClient> client(std::exchange(slot->client, nullptr));
  // A slot whose generations are used up is retired rather than give a value out twice.
  if (slot->generation < kLastGeneration) free_.push_back(IndexOf(id));
  return client;
}

}  // namespace corvane::capi
