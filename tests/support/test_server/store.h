#pragma once

#include <deque>
#include <list>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>

namespace corvane::testserver {

// Field to value, enumerated in the order the fields were first set.
class Hash {
 public:
  using Entry = std::pair<std::string, std::string>;

  Hash() = default;
  Hash(Hash&&) = default;  // list iterators stay valid across a move
  Hash& operator=(Hash&&) = default;
  Hash(const Hash&) = delete;
  Hash& operator=(const Hash&) = delete;

  // True when the field is new; an existing field keeps its place and takes the new value.
  bool Set(const std::string& field, std::string value);
  const std::string* Get(const std::string& field) const;
  bool Erase(const std::string& field);

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  std::list<Entry>::const_iterator begin() const { return entries_.begin(); }
  std::list<Entry>::const_iterator end() const { return entries_.end(); }

 private:
  std::list<Entry> entries_;
  std::unordered_map<std::string, std::list<Entry>::iterator> index_;
};

using List = std::deque<std::string>;
using Value = std::variant<std::string, List, Hash>;

// Every key of the server; one lock for all of it.
struct Store {
  // Room for a benchmark's million keys from the start: growing the table costs more than it.
  Store() { keys.reserve(1 << 20); }

  std::mutex mutex;
  std::unordered_map<std::string, Value> keys;
};

}  // namespace corvane::testserver
