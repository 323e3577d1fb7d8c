#include "shell/key_reader.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "shell/utf32.h"

// Keys read whole from terminal input that arrives in pieces: a sequence or character cut by
// the end of one read is one key with the rest of it, never a key of its own.
namespace {

using corvane::shell::Key;
using corvane::shell::KeyReader;

std::string Describe(const Key& key) {
  std::string text = key.alt ? "M-" : "";
  switch (key.kind) {
    case Key::Kind::kCharacter:
      corvane::shell::AppendUtf8(text, key.code);
      break;
    case Key::Kind::kControl:
      text += {'^', static_cast<char>(key.code ^ 0x40)};
      break;
    case Key::Kind::kSequence:
      text += (key.introducer == '[' ? "CSI " : "SS3 ") + key.parameters + " " + key.final;
      break;
  }
  return text;
}

struct KeyCase {
  const char* name;
  std::vector<std::string> pieces;
  bool ends;  // input ends after the pieces
  std::vector<std::string> keys;
};

std::ostream& operator<<(std::ostream& out, const KeyCase& param) {
  return out << param.name;
}

class KeyReaderTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyReaderTest, ReadsWholeKeys) {
  KeyReader reader;
  std::vector<std::string> keys;
  for (const std::string& piece : GetParam().pieces) {
    reader.Feed(piece);
    while (const auto key = reader.Next()) keys.push_back(Describe(*key));
  }
  if (GetParam().ends) {
    reader.EndOfInput();
    while (const auto key = reader.Next()) keys.push_back(Describe(*key));
  }
  EXPECT_EQ(keys, GetParam().keys);
  EXPECT_TRUE(reader.Empty());
}

INSTANTIATE_TEST_SUITE_P(
    Pieces, KeyReaderTest,
    ::testing::Values(
        KeyCase{"CsiCutAfterEscape", {"a\x1b", "[1", "5~b"}, false, {"a", "CSI 15 ~", "b"}},
        KeyCase{"Ss3CutAfterO", {"\x1bO", "H"}, false, {"SS3  H"}},
        KeyCase{"CharacterCut", {"\xe6\x97", "\xa5"}, false, {"\xe6\x97\xa5"}},
        KeyCase{"AltCharacterCut", {"\x1b\xc3", "\xa9"}, false, {"M-\xc3\xa9"}},
        KeyCase{"AltWithASequence", {"\x1b\x1b[1;5D"}, false, {"M-CSI 1;5 D"}},
        KeyCase{"AltWithASequenceCut", {"\x1b", "\x1b", "[D"}, false, {"M-CSI  D"}},
        KeyCase{"AltBackspace", {"\x1b\x7f"}, false, {"M-^?"}},
        KeyCase{"EscapeThenEnterIsEnter", {"\x1b\r"}, false, {"^M"}},
        // A byte that cannot be in a sequence ends it; the byte is a key of its own.
        KeyCase{"SequenceBrokenByAControl", {"\x1b[1\x03x"}, false, {"^C", "x"}},
        KeyCase{"CutCharacterAtTheEnd", {"a\xe6\x97"}, true, {"a", "\xef\xbf\xbd"}},
        KeyCase{"CutSequenceAtTheEnd", {"a\x1b[1;"}, true, {"a"}},
        KeyCase{"LoneEscapeAtTheEnd", {"a\x1b"}, true, {"a"}}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return info.param.name; });

}  // namespace
