#include "client/cancellation.h"
#include "client/corvane_client.h"
#include "client/reply_readers.h"

namespace corvane {

bool CorvaneClient::StringSet(std::string_view key, std::string_view value) {
  return replies::IsOkReply(ExecuteCommand("SET", {key, value}));
}

std::string CorvaneClient::StringGet(std::string_view key) {
  return replies::ReadSimpleStringReply(ExecuteCommand("GET", {key}));
}

std::int32_t CorvaneClient::Delete(std::string_view key) {
  return replies::ReadIntegerReply(ExecuteCommand("DEL", {key}), 0);
}

std::vector<std::string> CorvaneClient::Keys(std::string_view pattern) {
  // A caller cannot tell a failure from no matching keys; that is the contract of Keys.
  return OrOnFailure(std::vector<std::string>{},
                     [&] { return replies::ReadKeyList(ExecuteCommand("KEYS", {pattern})); });
}

}  // namespace corvane
