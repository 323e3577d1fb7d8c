/*
 * Keeps the entries in a list in first-set order and indexes them by field with list iterators, so
 * that lookup, update and removal need no walk of the list.
 */
#include "tests/support/test_server/store.h"

namespace corvane::testserver {

bool Hash::Set(const std::string& field, std::string value) {
  auto found = index_.find(field);
  if (found != index_.end()) {
    found->second->second = std::move(value);
    return false;
  }
  entries_.emplace_back(field, std::move(value));
  index_.emplace(field, std::prev(entries_.end()));
  return true;
}

const std::string* Hash::Get(const std::string& field) const {
  auto found = index_.find(field);
  return found == index_.end() ? nullptr : &found->second->second;
}

bool Hash::Erase(const std::string& field) {
  auto found = index_.find(field);
  if (found == index_.end()) return false;
  // The list entry goes first, while found still holds its iterator.
  entries_.erase(found->second);
  index_.erase(found);
  return true;
}

}  // namespace corvane::testserver
