#include "capi/registry.h"

#include <utility>

namespace corvane::capi {
namespace {

std::uintptr_t IdOf(ClientHandle handle) noexcept {
  return reinterpret_cast<std::uintptr_t>(handle);
}

}  // namespace

ClientHandle HandleRegistry::Add(std::unique_ptr<CorvaneClient> client) {
  std::unique_lock lock(mutex_);
  const std::uintptr_t id = ++lastId_;
  clients_.emplace(id, std::move(client));
  return reinterpret_cast<ClientHandle>(id);
}

CorvaneClient* HandleRegistry::Find(ClientHandle handle) const {
  if (handle == nullptr) return nullptr;
  std::shared_lock lock(mutex_);
  auto it = clients_.find(IdOf(handle));
  return it == clients_.end() ? nullptr : it->second.get();
}

std::unique_ptr<CorvaneClient> HandleRegistry::Remove(ClientHandle handle) {
  if (handle == nullptr) return nullptr;
  std::unique_lock lock(mutex_);
  auto node = clients_.extract(IdOf(handle));
  return node ? std::move(node.mapped()) : nullptr;
}

HandleRegistry& Handles() {
  static HandleRegistry* const registry = new HandleRegistry;
  return *registry;
}

CorvaneClient* GetClientFromHandle(ClientHandle handle) {
  return Handles().Find(handle);
}

}  // namespace corvane::capi
