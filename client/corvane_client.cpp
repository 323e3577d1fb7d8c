#include "client/corvane_client.h"

#include <algorithm>

#include "client/reply_readers.h"
#include "client/reply_scanner.h"
#include "client/request.h"
#include "client/text.h"

namespace corvane {
namespace {

constexpr std::string_view kQueuedAnswer = "+QUEUED\r\n";
constexpr std::string_view kLineEnd = "\r\n";

// Request lines in text that expect a reply: every CR LF-terminated line but the empty ones.
std::uint64_t CountRequestLines(std::string_view text) {
  std::uint64_t lines = 0;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find(kLineEnd, start)) != std::string_view::npos;
       start = end + kLineEnd.size()) {
    if (end > start) ++lines;
  }
  return lines;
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
    try {
      ExecuteCommand("QUIT");
    } catch (...) {
      // The connection is going away; a failed goodbye changes nothing.
    }
  }
  stream_.Close();
  connection_.Dispose();
}

std::string CorvaneClient::ExecuteCommand(std::string_view command,
                                          std::initializer_list<std::string_view> arguments) {
  return Execute(command, std::span<const std::string_view>(arguments.begin(), arguments.size()));
}

std::string CorvaneClient::ExecuteCommand(std::string_view command,
                                          std::span<const std::string> arguments) {
  std::vector<std::string_view> views(arguments.begin(), arguments.end());
  return Execute(command, views);
}

std::string CorvaneClient::ExecuteCommand(std::string_view command,
                                          std::span<const std::string_view> arguments) {
  return Execute(command, arguments);
}

std::string CorvaneClient::Execute(std::string_view command,
                                   std::span<const std::string_view> arguments) {
  if (!connection_.Connected()) throw CorvaneError(kNotConnectedMessage);
  if (request::IsImmediateCommand(command)) {
    std::string line = request::BuildRequestLine(command, arguments);
    line.append(kLineEnd);
    return Exchange(line, 1);
  }
  const std::size_t lineStart = commandQueue_.size();
  try {
    request::AppendRequestLine(commandQueue_, command, arguments);
  } catch (...) {
    commandQueue_.resize(lineStart);  // a refused or half-built line never joins the queue
    throw;
  }
  if (commandQueue_.size() > lineStart) ++queuedReplies_;
  commandQueue_.append(kLineEnd);
  ++queuedLines_;
  if (pipelineMode_ && queuedLines_ < batchSize_) return std::string(kQueuedAnswer);
  return ProcessCommandQueue();
}

std::string CorvaneClient::QuoteIfNeeded(std::string_view argument) {
  return request::QuoteIfNeeded(argument);
}

std::string CorvaneClient::ProcessCommandQueue() {
  if (queuedLines_ == 0) return {};
  // Emptied before the write: lines of a failed batch are not sent again.
  const std::uint64_t expected = queuedReplies_;
  queuedLines_ = 0;
  queuedReplies_ = 0;
  struct Drain {
    std::string& queue;
    ~Drain() {
      queue.clear();
      // Keep the room of ordinary batches; give back what a huge one took.
      if (queue.capacity() > kReceiveBufferSize) std::string().swap(queue);
    }
  } drain{commandQueue_};
  return Exchange(commandQueue_, expected);
}

std::string CorvaneClient::SendCommandInternal(std::string_view text) {
  if (text.ends_with(kLineEnd)) return Exchange(text, CountRequestLines(text));
  std::string terminated(text);
  terminated.append(kLineEnd);
  return Exchange(terminated, CountRequestLines(terminated));
}

// One write, then reads until one whole reply per request line has arrived or the server has
// closed its side. The reply text is every byte received, decoded once.
std::string CorvaneClient::Exchange(std::string_view text, std::uint64_t expectedReplies) {
  stream_.WriteAll(text);
  if (expectedReplies == 0) return {};

  char* buffer = receiveBuffer_.get();
  ReplyScanner scanner(expectedReplies);
  std::size_t received = stream_.ReadSome(buffer, kReceiveBufferSize);
  std::string_view first(buffer, received);
  if (received == 0 || scanner.Feed(first)) return text::DecodeUtf8(first);

  std::string gathered(first);
  while ((received = stream_.ReadSome(buffer, kReceiveBufferSize)) > 0) {
    gathered.append(buffer, received);
    if (scanner.Feed(gathered)) break;
  }
  if (text::IsWellFormedUtf8(gathered)) return gathered;
  return text::DecodeUtf8(gathered);
}

void CorvaneClient::SetBatchSize(std::int32_t size) {
  if (size <= 0) throw CorvaneError(kBatchSizeMessage);
  batchSize_ = std::min(size, maxBatchSize_);
}

}  // namespace corvane
