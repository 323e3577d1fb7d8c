#pragma once

#include <string>
#include <vector>

#include "tests/support/test_server/store.h"

namespace corvane::testserver {

// What one connection carries from command to command.
struct Session {
  const std::string* password = nullptr;  // null when the server needs none
  bool authenticated = false;
  bool quit = false;  // set by QUIT: answer, then close
};

// Runs one request (its words; the first is the command, in any letter case) and appends the
// reply to out. An empty request appends nothing.
void Execute(Store& store, Session& session, const std::vector<std::string>& words,
             std::string& out);

}  // namespace corvane::testserver
