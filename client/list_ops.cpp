/*
 * Turns list calls into commands and their replies into typed results. Each method passes the
 * command word and views of its arguments to ExecuteCommand, then gives the reply text to one of
 * the readers in replies, which answer a reply of another form with a fallback value instead of an
 * error. Integers travel as text inside Decimal objects, which must outlive the call that reads
 * them.
 */
#include <charconv>

#include "client/corvane_client.h"
#include "client/reply_readers.h"

namespace corvane {
namespace {

// An integer argument as plain decimal text: digits, a leading "-" when negative.
class Decimal {
 public:
  // to_chars returns the end of what it wrote, so -15 gives a length of 3. The longest value takes
  // 11 of the 12 characters, so the conversion cannot fail and its error code is not looked at.
  explicit Decimal(std::int32_t value) noexcept
      : length_(static_cast<std::size_t>(
            std::to_chars(digits_, digits_ + sizeof digits_, value).ptr - digits_)) {}
  // The view points into this object. A temporary Decimal in an argument list lives until the end
  // of the full expression, and so through ExecuteCommand.
  operator std::string_view() const noexcept { return {digits_, length_}; }

 private:
  char digits_[12];  // "-2147483648" is the longest
  std::size_t length_;
};

// The key, then every value in the order given: one request carries all of them.
std::int32_t Push(CorvaneClient& client, std::string_view command, std::string_view key,
                  std::span<const std::string> values) {
  std::vector<std::string_view> arguments;
  arguments.reserve(1 + values.size());
  arguments.push_back(key);
  arguments.insert(arguments.end(), values.begin(), values.end());
  return replies::ReadIntegerReply(
      client.ExecuteCommand(command, std::span<const std::string_view>(arguments)), 0);
}

}  // namespace

std::int32_t CorvaneClient::ListLeftPush(std::string_view key,
                                         std::span<const std::string> values) {
  return Push(*this, "LPUSH", key, values);
}

std::int32_t CorvaneClient::ListRightPush(std::string_view key,
                                          std::span<const std::string> values) {
  return Push(*this, "RPUSH", key, values);
}

std::string CorvaneClient::ListLeftPop(std::string_view key) {
  // A reply without a leading "+" gives the empty text, the same result as an empty element.
  return replies::ReadSimpleStringReply(ExecuteCommand("LPOP", {key}));
}

std::string CorvaneClient::ListRightPop(std::string_view key) {
  return replies::ReadSimpleStringReply(ExecuteCommand("RPOP", {key}));
}

std::int32_t CorvaneClient::ListLength(std::string_view key) {
  return replies::ReadIntegerReply(ExecuteCommand("LLEN", {key}), 0);
}

std::vector<std::string> CorvaneClient::ListRange(std::string_view key, std::int32_t start,
                                                  std::int32_t stop) {
  return replies::ParseArrayResponse(
      ExecuteCommand("LRANGE", {key, Decimal(start), Decimal(stop)}));
}

std::string CorvaneClient::ListIndex(std::string_view key, std::int32_t index) {
  return replies::ReadSimpleStringReply(ExecuteCommand("LINDEX", {key, Decimal(index)}));
}

bool CorvaneClient::ListSet(std::string_view key, std::int32_t index, std::string_view value) {
  return replies::IsOkReply(ExecuteCommand("LSET", {key, Decimal(index), value}));
}

std::int32_t CorvaneClient::ListPosition(std::string_view key, std::string_view element,
                                         std::int32_t rank, std::int32_t maxLength) {
  // Named objects, not temporaries: arguments keeps views into them until the command has been
  // sent.
  const Decimal rankText(rank);
  const Decimal maxLengthText(maxLength);
  // Key, element and at most two option pairs make six. Rank 2 with no length limit fills four,
  // and only those are sent.
  std::string_view arguments[6] = {key, element};
  std::size_t count = 2;
  // Rank 1 and no length limit are the server's own defaults, so they are left out.
  if (rank != 1) {
    arguments[count++] = "RANK";
    arguments[count++] = rankText;
  }
  if (maxLength > 0) {
    arguments[count++] = "MAXLEN";
    arguments[count++] = maxLengthText;
  }
  // The fallback is -1 because 0 is itself a position, that of the first element.
  return replies::ReadIntegerReply(
      ExecuteCommand("LPOS", std::span<const std::string_view>(arguments, count)), -1);
}

bool CorvaneClient::ListTrim(std::string_view key, std::int32_t start, std::int32_t stop) {
  return replies::IsOkReply(ExecuteCommand("LTRIM", {key, Decimal(start), Decimal(stop)}));
}

std::int32_t CorvaneClient::ListRemove(std::string_view key, std::int32_t count,
                                       std::string_view value) {
  return replies::ReadIntegerReply(ExecuteCommand("LREM", {key, Decimal(count), value}), 0);
}

}  // namespace corvane
