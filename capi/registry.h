#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

#include "client/corvane_client.h"

// The handle type of corvane.h, declared again for the units that must not see that header.
typedef struct CorvaneClientHandle* ClientHandle;

namespace corvane::capi {

// The live handles of the process. Values come from a 64-bit counter and are never handed out
// twice, so a stale or invented value can only miss. Safe for concurrent use with different
// handles; calls for one handle are serialised by the caller.
class HandleRegistry {
 public:
  // Takes the client; answers its new handle, never 0.
  ClientHandle Add(std::unique_ptr<CorvaneClient> client);
  // The client a live handle names, or nullptr. Never fails, changes nothing.
  CorvaneClient* Find(ClientHandle handle) const;
  // Ends the handle and hands its client back; nullptr when the handle is not live.
  std::unique_ptr<CorvaneClient> Remove(ClientHandle handle);

 private:
  mutable std::shared_mutex mutex_;
  std::uintptr_t lastId_ = 0;
  std::unordered_map<std::uintptr_t, std::unique_ptr<CorvaneClient>> clients_;
};

// The registry of the process; never destroyed, so calls on foreign threads during process
// exit still find it.
HandleRegistry& Handles();

CorvaneClient* GetClientFromHandle(ClientHandle handle);

}  // namespace corvane::capi
