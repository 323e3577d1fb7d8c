#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace corvane::shell {

// A port option's value: optional white space (tab to CR, blank), at most one sign, one or more
// ASCII digits, optional white space, and a value that fits 32 signed bits. No range beyond it.
std::optional<std::int32_t> ParsePortNumber(std::string_view text);

}  // namespace corvane::shell
