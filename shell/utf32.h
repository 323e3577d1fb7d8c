#pragma once

#include <string>
#include <string_view>

namespace corvane::shell {

// Between well-formed UTF-8 and characters. ToUtf32 takes each ill-formed subpart as U+FFFD.
void AppendUtf8(std::string& out, char32_t character);
std::string ToUtf8(std::u32string_view text);
std::u32string ToUtf32(std::string_view utf8);

}  // namespace corvane::shell
