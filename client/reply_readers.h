#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Pure functions from a reply text to a typed result. None of them fails: a reply of a form they
// do not read gives the fallback result.
namespace corvane::replies {

// The reply text begins with "+OK".
bool IsOkReply(std::string_view reply) noexcept;
// The reply text begins with ":1".
bool IsOneReply(std::string_view reply) noexcept;
// The text after a leading "+", trailing CR and LF removed; else the empty text.
std::string ReadSimpleStringReply(std::string_view reply);
// The signed 32-bit integer after a leading ":"; else fallback.
std::int32_t ReadIntegerReply(std::string_view reply, std::int32_t fallback) noexcept;
// The "+" and "$" lines after the first line of a "*" reply; else the empty list.
std::vector<std::string> ParseArrayResponse(std::string_view reply);
// The keys of a KEYS reply: one simple string, trimmed of white space, split at LF.
std::vector<std::string> ReadKeyList(std::string_view reply);

}  // namespace corvane::replies
