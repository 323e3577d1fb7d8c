#include "client/reply_scanner.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "client/errors.h"

namespace corvane {
namespace {

// Caps what a hostile length or count can make us owe; still far beyond anything that arrives.
constexpr std::uint64_t kCap = std::uint64_t{1} << 62;

// A decimal number: optional minus sign, then one or more ASCII digits, nothing else. Each
// digit is checked before it is taken in, so no run of digits wraps around; a number that does
// not fit in 64 signed bits is a length or count no server means, and the framing is lost.
bool ParseDecimal(std::string_view text, std::int64_t& value) {
  const bool negative = text.starts_with('-');
  if (negative) text.remove_prefix(1);
  if (text.empty()) return false;
  const std::uint64_t limit =
      std::uint64_t{std::numeric_limits<std::int64_t>::max()} + (negative ? 1 : 0);
  std::uint64_t magnitude = 0;
  bool fits = true;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    fits = fits && magnitude <= (limit - digit) / 10;
    if (fits) magnitude = magnitude * 10 + digit;
  }
  if (!fits) throw CorvaneError("Ill-formed reply: a length or count beyond 64 bits");
  // Modular: the magnitude 2^63 of the smallest value negates onto it.
  value = static_cast<std::int64_t>(negative ? 0 - magnitude : magnitude);
  return true;
}

}  // namespace

bool ReplyScanner::Feed(std::string_view buffer) {
  const char* data = buffer.data();
  const std::size_t size = buffer.size();
  while (owed_ > 0) {
    if (inBulk_) {
      std::size_t available = size - pos_;
      if (available < bulkLeft_) {
        bulkLeft_ -= available;
        pos_ = size;
        return false;
      }
      pos_ += static_cast<std::size_t>(bulkLeft_);
      searchFrom_ = pos_;
      inBulk_ = false;
      --owed_;
      continue;
    }

    // Find the CR LF that ends the line starting at pos_.
    std::size_t from = std::max(searchFrom_, pos_ + 1);
    std::size_t lineEnd = 0;
    bool found = false;
    while (from < size) {
      const void* lf = std::memchr(data + from, '\n', size - from);
      if (lf == nullptr) break;
      std::size_t at = static_cast<std::size_t>(static_cast<const char*>(lf) - data);
      // The search begins after pos_, so there is a byte before the LF. An LF without a CR does
      // not end the line.
      if (data[at - 1] == '\r') {
        lineEnd = at - 1;
        found = true;
        break;
      }
      from = at + 1;
    }
    if (!found) {
      // A CR that ends the buffer is not lost: the test looks back from the LF when that arrives.
      searchFrom_ = std::max(size, pos_ + 1);
      return false;
    }

    std::string_view line(data + pos_, lineEnd - pos_);
    pos_ = lineEnd + 2;
    searchFrom_ = pos_;
    std::int64_t n = 0;
    if (!line.empty() && line.front() == '$' && ParseDecimal(line.substr(1), n) && n >= 0) {
      inBulk_ = true;
      // The 2 is for the CR LF after the data: "$5" leaves 7 bytes to skip. A negative length such
      // as "$-1" has no data and counts as a whole reply below.
      bulkLeft_ = static_cast<std::uint64_t>(n) + 2;
    } else if (!line.empty() && line.front() == '*' && ParseDecimal(line.substr(1), n) && n >= 0) {
      // The header is paid and its elements are owed: with 1 owed, "*3" makes 3 and "*0" makes 0.
      owed_ = std::min(kCap, owed_ - 1 + static_cast<std::uint64_t>(n));
    } else {
      --owed_;
    }
  }
  return true;
}

}  // namespace corvane
