#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "capi/registry.h"
#include "client/byte_words.h"
#include "client/cancellation.h"
#include "client/corvane_client.h"
#include "client/text.h"

// The frame that every entry point shares: text arguments, the one catch-all and the lookup.
// Free of corvane.h, so that the boolean entry points can be defined without its declarations.
namespace corvane::capi {

// A text argument: NULL is the fallback, anything else is decoded with U+FFFD for ill-formed
// UTF-8. Well-formed text, the usual case, is used in place without a copy.
class Text {
 public:
  explicit Text(const char* argument, std::string_view fallback = {}) {
    if (argument == nullptr) {
      view_ = fallback;
      return;
    }
    view_ = argument;
    // Most arguments are ASCII, which is well-formed as it stands.
    if (!words::IsAscii(view_.data(), view_.size())) CheckUtf8();
  }
  Text(const Text&) = delete;
  Text& operator=(const Text&) = delete;

  operator std::string_view() const noexcept { return view_; }
  std::string str() const { return std::string(view_); }

 private:
  // The rest of the check, out of line: replaces ill-formed UTF-8.
  void CheckUtf8();

  std::string decoded_;
  std::string_view view_;
};

// Runs body under the one catch-all; any failure gives neutral and is dropped unreported. Not
// noexcept: a thread cancelled inside a call unwinds through here to its end.
template <typename Result, typename Body>
Result Guarded(Result neutral, Body&& body) {
  return OrOnFailure(neutral, std::forward<Body>(body));
}

// The frame of every entry point with a handle: no client means the neutral result, with no
// call into the client and no traffic.
template <typename Result, typename Body>
Result WithClient(ClientHandle handle, Result neutral, Body&& body) {
  return Guarded(neutral, [&]() -> Result {
    CorvaneClient* client = GetClientFromHandle(handle);
    if (client == nullptr) return neutral;
    return body(*client);
  });
}

}  // namespace corvane::capi
