#pragma once

#include <stdexcept>
#include <string>

namespace corvane {

// Every failure the client core raises. The message is meant for people: the shell prints it
// after "Error: ", the C-callable interface drops it.
class CorvaneError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A failed connect, write or read; the message is the operating system's description.
class SocketError : public CorvaneError {
 public:
  SocketError(const std::string& message, int code) : CorvaneError(message), code_(code) {}
  int Code() const noexcept { return code_; }

 private:
  int code_;
};

inline constexpr const char* kNotConnectedMessage = "Not connected to server";
inline constexpr const char* kBatchSizeMessage = "Batch size must be greater than 0";

}  // namespace corvane
