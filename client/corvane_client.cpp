#include "client/corvane_client.h"

#include <algorithm>

#include "client/cancellation.h"
#include "client/reply_gatherer.h"
#include "client/reply_readers.h"
#include "client/request.h"
#include "client/text.h"
#include "client/word_separators.h"

namespace corvane {
namespace {

constexpr std::string_view kQueuedAnswer = "+QUEUED\r\n";
constexpr std::string_view kLineEnd = "\r\n";

// The lines of text (each ending in CR LF) that owe a reply.
std::uint64_t CountOwedReplies(std::string_view text) {
  std::uint64_t owed = 0;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find(kLineEnd, start)) != std::string_view::npos;
       start = end + kLineEnd.size()) {
    if (request::HasWord(text.substr(start, end - start))) ++owed;
  }
  return owed;
}

}  // namespace

CorvaneClient::CorvaneClient(const std::string& host, std::int32_t port)
    : connection_(host, port),
      stream_(connection_),
      // Left uninitialised on purpose: an idle client keeps its pages untouched.
      receiveBuffer_(new char[kReceiveBufferSize]) {}

bool CorvaneClient::Authenticate(std::string_view password) {
  std::string reply = ExecuteCommand("AUTH", {password});
  isAuthenticated_ = replies::IsOkReply(reply);
  return isAuthenticated_;
}

void CorvaneClient::Dispose() {
  if (connection_.Connected()) {
    // The connection is going away; a failed goodbye changes nothing.
    OrOnFailure(false, [&] {
      ExecuteCommand("QUIT");
      return true;
    });
  }
  stream_.Close();
  connection_.Dispose();
}

std::string CorvaneClient::ExecuteCommand(std::string_view command,
                                          std::initializer_list<std::string_view> arguments) {
  return Execute<std::string>(
      command, std::span<const std::string_view>(arguments.begin(), arguments.size()));
}

std::string CorvaneClient::ExecuteCommand(std::string_view command,
                                          std::span<const std::string> arguments) {
  std::vector<std::string_view> views(arguments.begin(), arguments.end());
  return Execute<std::string>(command, views);
}

std::string CorvaneClient::ExecuteCommand(std::string_view command,
                                          std::span<const std::string_view> arguments) {
  return Execute<std::string>(command, arguments);
}

HeapText CorvaneClient::ExecuteCommandOnHeap(std::string_view command,
                                             std::span<const std::string> arguments) {
  std::vector<std::string_view> views(arguments.begin(), arguments.end());
  return Execute<HeapText>(command, views);
}

template <typename Text>
Text CorvaneClient::Execute(std::string_view command, std::span<const std::string_view> arguments) {
  if (!connection_.Connected()) throw CorvaneError(kNotConnectedMessage);
  if (request::IsImmediateCommand(command)) {
    std::string line;
    request::AppendRequestLine(line, command, arguments, request::LineEnd::kWith);
    return Exchange<Text>(line, 1);
  }
  queue_.Append(command, arguments);
  if (pipelineMode_ && queue_.Lines() < batchSize_) return Text(kQueuedAnswer);
  return Flush<Text>();
}

std::string CorvaneClient::QuoteIfNeeded(std::string_view argument) {
  return request::QuoteIfNeeded(argument);
}

std::string CorvaneClient::ProcessCommandQueue() {
  return Flush<std::string>();
}

template <typename Text>
Text CorvaneClient::Flush() {
  if (queue_.Lines() == 0) return {};
  CommandQueue::Batch batch = queue_.TakeAll();
  Text reply = Exchange<Text>(batch.text, batch.owedReplies);
  queue_.Recycle(std::move(batch.text));
  return reply;
}

std::string CorvaneClient::SendCommandInternal(std::string_view text) {
  if (text.ends_with(kLineEnd)) return Exchange<std::string>(text, CountOwedReplies(text));
  std::string terminated(text);
  terminated.append(kLineEnd);
  return Exchange<std::string>(terminated, CountOwedReplies(terminated));
}

// Writes text and gathers the replies it owes, until they are whole or the server has closed its
// side. While the text goes out, replies that arrive are taken at once: a server that stops
// reading while its replies back up would otherwise wait for us as we wait for it.
template <typename Text>
Text CorvaneClient::Exchange(std::string_view text, std::uint64_t owedReplies) {
  try {
    ReplyGatherer<Text> gatherer(owedReplies);
    char* buffer = receiveBuffer_.get();
    bool reading = owedReplies > 0;  // replies owed, and the server has not closed its side
    auto receive = [&] {
      const std::size_t received = stream_.ReadSome(buffer, kReceiveBufferSize);
      reading = received > 0 && !gatherer.Take(std::string_view(buffer, received));
    };
    while (!text.empty()) {
      const std::size_t sent = stream_.WriteAvailable(text.data(), text.size());
      text.remove_prefix(sent);
      if (sent > 0 || text.empty()) continue;
      if (stream_.Wait(reading).readable) receive();
    }
    while (reading) receive();
    return std::move(gatherer).Finish();
  } catch (...) {
    // Part of a reply may still be on the way: no later call may take it as its own.
    stream_.Close();
    connection_.Abandon();
    throw;
  }
}

void CorvaneClient::SetBatchSize(std::int32_t size) {
  if (size <= 0) throw CorvaneError(kBatchSizeMessage);
  batchSize_ = std::min(size, maxBatchSize_);
}

}  // namespace corvane
