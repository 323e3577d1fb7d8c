#pragma once

#include <string>

#include "tests/support/test_server/store.h"

namespace corvane::testserver {

// Serves one client on fd until it closes, fails or sends QUIT: reads as much as has arrived,
// answers every complete request line in it, and writes all those replies at once. The caller
// closes fd. password null: none needed.
void ServeConnection(int fd, Store& store, const std::string* password);

}  // namespace corvane::testserver
