#pragma once

#include <string>

#include "tests/support/test_server/store.h"

namespace corvane::testserver {

// Serves one client on fd until it closes, fails or sends QUIT: answers each complete request
// line in order and keeps reading while replies wait to be sent; after the client's end of
// stream or QUIT, the replies owed still go out. The caller closes fd. password null: none
// needed.
void ServeConnection(int fd, Store& store, const std::string* password);

}  // namespace corvane::testserver
