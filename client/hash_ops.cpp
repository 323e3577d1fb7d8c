/*
 * Implements the hash operations by sending one command each through ExecuteCommand and passing
 * the reply text to a matching reader. In pipeline mode that text can be the queued marker instead
 * of the server's answer.
 */
#include <utility>

#include "client/corvane_client.h"
#include "client/reply_readers.h"

namespace corvane {

bool CorvaneClient::HashSet(std::string_view key, std::string_view field, std::string_view value) {
  return replies::IsOneReply(ExecuteCommand("HSET", {key, field, value}));
}

std::string CorvaneClient::HashGet(std::string_view key, std::string_view field) {
  return replies::ReadSimpleStringReply(ExecuteCommand("HGET", {key, field}));
}

bool CorvaneClient::HashDelete(std::string_view key, std::string_view field) {
  return replies::IsOneReply(ExecuteCommand("HDEL", {key, field}));
}

bool CorvaneClient::HashFieldExists(std::string_view key, std::string_view field) {
  return replies::IsOneReply(ExecuteCommand("HEXISTS", {key, field}));
}

FieldMap CorvaneClient::HashGetAll(std::string_view key) {
  std::vector<std::string> elements = replies::ParseArrayResponse(ExecuteCommand("HGETALL", {key}));
  // Elements alternate between field and value: five of them fill two entries. A repeated field
  // keeps its first place and takes the later value.
  FieldMap fields;
  // A last field without a value after it is dropped.
  for (std::size_t i = 0; i + 1 < elements.size(); i += 2) {
    fields.Set(std::move(elements[i]), std::move(elements[i + 1]));
  }
  return fields;
}

bool CorvaneClient::HashMultiSet(std::string_view key, const FieldMap& fields) {
  std::vector<std::string_view> arguments;
  // Room for the key and each pair, so two fields make five arguments. The views borrow the map's
  // strings, which must stay unchanged during the call.
  arguments.reserve(1 + 2 * fields.size());
  arguments.push_back(key);
  for (const auto& [field, value] : fields) {
    arguments.push_back(field);
    arguments.push_back(value);
  }
  return replies::IsOkReply(ExecuteCommand("HMSET", std::span<const std::string_view>(arguments)));
}

}  // namespace corvane
