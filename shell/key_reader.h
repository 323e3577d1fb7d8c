#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::shell {

// One key as the terminal sends it.
struct Key {
  enum class Kind {
    kCharacter,  // a printable character; U+FFFD for each maximal ill-formed UTF-8 subpart
    kControl,    // a control byte: 0x00 to 0x1F, or 0x7F
    kSequence,   // a control sequence: ESC [ parameters final, or ESC O parameters final
  };
  Kind kind = Kind::kCharacter;
  char32_t code = 0;       // the character or the control byte
  bool alt = false;        // ESC came first (the Alt or Meta modifier)
  char introducer = 0;     // '[' or 'O'
  std::string parameters;  // parameter and intermediate bytes, as sent
  char final = 0;

  // The numeric parameters of a sequence, separated by ';': the one at index, or fallback when
  // it is absent or empty.
  int Parameter(std::size_t index, int fallback) const;
};

// Turns terminal input into whole keys. Bytes come in as they are read; a key cut short by the
// end of what has arrived waits for the rest, so a sequence is never split into keys of its own.
class KeyReader {
 public:
  void Feed(std::string_view bytes);
  // After this, a key cut short is taken as it stands: a cut character is U+FFFD, a cut
  // sequence is dropped.
  void EndOfInput();
  // The next whole key, or nullopt when more bytes are needed (or nothing is left).
  std::optional<Key> Next();
  bool Empty() const { return next_ == pending_.size(); }

 private:
  enum class Status { kKey, kNeedMore, kDropped };
  Status ReadAt(std::size_t at, Key& key, std::size_t& length) const;
  Status ReadCharacter(std::size_t at, Key& key, std::size_t& length) const;
  Status ReadSequence(std::size_t at, Key& key, std::size_t& length) const;

  std::string pending_;
  std::size_t next_ = 0;
  bool ended_ = false;
};

}  // namespace corvane::shell
