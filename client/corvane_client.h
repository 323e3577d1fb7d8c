#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "client/command_queue.h"
#include "client/connection.h"
#include "client/errors.h"
#include "client/field_map.h"
#include "client/heap_text.h"

namespace corvane {

inline constexpr const char* DefaultHost = "127.0.0.1";
inline constexpr std::int32_t DefaultPort = 6379;

// The disposable interface: one operation that releases what the object holds.
class Disposable {
 public:
  virtual ~Disposable() = default;
  virtual void Dispose() = 0;
};

// One TCP connection to the server: request encoding, the command queue with pipelining in
// batches, and the typed operations. One caller at a time; the client holds no lock.
class CorvaneClient final : public Disposable {
 public:
  static constexpr std::size_t kReceiveBufferSize = 1 << 20;

  // Connects at once; throws CorvaneError when no connection can be made.
  CorvaneClient(const std::string& host, std::int32_t port);
  // Releases the socket without sending QUIT; owners call Dispose first.
  ~CorvaneClient() override = default;
  CorvaneClient(const CorvaneClient&) = delete;
  CorvaneClient& operator=(const CorvaneClient&) = delete;

  bool Authenticate(std::string_view password);
  // Sends QUIT while connected (its failure dropped), then closes. A second call does nothing.
  void Dispose() override;

  // Sends one command: AUTH, PING and QUIT at once, every other command through the queue.
  // Returns the reply text, or "+QUEUED\r\n" for a command that only joined the queue.
  std::string ExecuteCommand(std::string_view command,
                             std::initializer_list<std::string_view> arguments = {});
  std::string ExecuteCommand(std::string_view command, std::span<const std::string> arguments);
  std::string ExecuteCommand(std::string_view command, std::span<const std::string_view> arguments);
  // The same, with the reply text in one block from malloc: it reaches C code without a copy.
  HeapText ExecuteCommandOnHeap(std::string_view command, std::span<const std::string> arguments);

  static std::string QuoteIfNeeded(std::string_view argument);

  // Sends every waiting line in one write and returns the replies; the empty text for an empty
  // queue. The queue is emptied before the write.
  std::string ProcessCommandQueue();
  // Writes text (CR LF appended unless it ends so) and reads until one reply per request line
  // that holds a word.
  std::string SendCommandInternal(std::string_view text);
  void SetBatchSize(std::int32_t size);

  std::int32_t BatchSize() const noexcept { return batchSize_; }
  std::int32_t MaxBatchSize() const noexcept { return maxBatchSize_; }
  std::int32_t QueuedCommandCount() const noexcept { return queue_.Lines(); }
  bool PipelineMode() const noexcept { return pipelineMode_; }
  void SetPipelineMode(bool on) noexcept { pipelineMode_ = on; }
  bool IsAuthenticated() const noexcept { return isAuthenticated_; }
  bool IsConnected() const noexcept { return connection_.Connected(); }

  // Strings and keys.
  bool StringSet(std::string_view key, std::string_view value);
  std::string StringGet(std::string_view key);
  std::int32_t Delete(std::string_view key);
  // Never fails: any failure gives the empty list.
  std::vector<std::string> Keys(std::string_view pattern);

  // Hashes.
  bool HashSet(std::string_view key, std::string_view field, std::string_view value);
  std::string HashGet(std::string_view key, std::string_view field);
  bool HashDelete(std::string_view key, std::string_view field);
  bool HashFieldExists(std::string_view key, std::string_view field);
  FieldMap HashGetAll(std::string_view key);
  bool HashMultiSet(std::string_view key, const FieldMap& fields);

  // Lists.
  std::int32_t ListLeftPush(std::string_view key, std::span<const std::string> values);
  std::int32_t ListRightPush(std::string_view key, std::span<const std::string> values);
  std::string ListLeftPop(std::string_view key);
  std::string ListRightPop(std::string_view key);
  std::int32_t ListLength(std::string_view key);
  std::vector<std::string> ListRange(std::string_view key, std::int32_t start, std::int32_t stop);
  std::string ListIndex(std::string_view key, std::int32_t index);
  bool ListSet(std::string_view key, std::int32_t index, std::string_view value);
  std::int32_t ListPosition(std::string_view key, std::string_view element, std::int32_t rank = 1,
                            std::int32_t maxLength = 0);
  bool ListTrim(std::string_view key, std::int32_t start, std::int32_t stop);
  std::int32_t ListRemove(std::string_view key, std::int32_t count, std::string_view value);

  static std::vector<std::string> ParseArrayResponse(std::string_view reply);

 private:
  // Text is the type of the reply text: std::string or HeapText.
  template <typename Text>
  Text Execute(std::string_view command, std::span<const std::string_view> arguments);
  template <typename Text>
  Text Flush();
  template <typename Text>
  Text Exchange(std::string_view text, std::uint64_t owedReplies);

  TcpConnection connection_;
  NetworkStream stream_;
  std::unique_ptr<char[]> receiveBuffer_;
  std::int32_t batchSize_ = 1000;
  const std::int32_t maxBatchSize_ = 10000;
  CommandQueue queue_;
  bool pipelineMode_ = false;
  bool isAuthenticated_ = false;
};

}  // namespace corvane
