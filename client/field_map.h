/*
 * Keeps the entries in a vector for order and maps each field to its position there for lookup.
 * Set keeps the two in step, and nothing is ever removed, so stored positions stay valid.
 */
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace corvane {

// Field to value, enumerated in the order fields were first inserted. Setting a present field
// replaces its value in place. Fields compare exactly.
class FieldMap {
 public:
  using Entry = std::pair<std::string, std::string>;
  using const_iterator = std::vector<Entry>::const_iterator;

  FieldMap() = default;
  FieldMap(std::initializer_list<Entry> entries) {
    for (const auto& [field, value] : entries) Set(field, value);
  }

  void Set(std::string field, std::string value) {
    // The size before the insertion is the new entry's position: the first field gets 0, the
    // second 1. A present field keeps its old position.
    auto [it, inserted] = index_.try_emplace(field, entries_.size());
    if (inserted) {
      entries_.emplace_back(std::move(field), std::move(value));
    } else {
      entries_[it->second].second = std::move(value);
    }
  }

  const std::string* Find(const std::string& field) const {
    auto it = index_.find(field);
    // The pointer may dangle once a later Set adds a field and the vector grows.
    return it == index_.end() ? nullptr : &entries_[it->second].second;
  }

  std::size_t size() const noexcept { return entries_.size(); }
  bool empty() const noexcept { return entries_.empty(); }
  const_iterator begin() const noexcept { return entries_.begin(); }
  const_iterator end() const noexcept { return entries_.end(); }
  const Entry& operator[](std::size_t i) const { return entries_[i]; }

  // Order counts: the same pairs inserted in another order compare unequal.
  friend bool operator==(const FieldMap& a, const FieldMap& b) { return a.entries_ == b.entries_; }

 private:
  std::vector<Entry> entries_;
  std::unordered_map<std::string, std::size_t> index_;
};

}  // namespace corvane
