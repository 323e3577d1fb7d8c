#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace corvane::fuzz {

// A signed 32-bit decimal read the plain way, to check the product's readers against: white
// space (TAB to CR, blank), at most one sign, ASCII digits, white space, then, when allowed, NUL
// characters to the end; nullopt for anything else or a value outside 32 bits.
std::optional<std::int32_t> ReferenceInt32(std::string_view text, bool trailingNuls);

}  // namespace corvane::fuzz
