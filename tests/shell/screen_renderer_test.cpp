#include "shell/screen_renderer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/line_buffer.h"
#include "shell/utf32.h"
#include "tests/shell/screen_model.h"

// The renderer's output as a terminal draws it, on a narrow screen, edit after edit: rows and
// cursor where a person sees them.
namespace {

using corvane::shell::LineBuffer;
using corvane::shell::ScreenRenderer;
using corvane::shell::ToUtf32;
using corvane::testing::ScreenModel;

constexpr std::size_t kWidth = 10;

class ScreenRendererTest : public ::testing::Test {
 protected:
  // The prompt "> " after what the screen shows already on the cursor's row.
  void Begin(std::string_view before = "") {
    screen_.Feed(before);
    renderer_.Begin(screen_.CursorColumn(), kWidth);
    Draw();
  }
  void Draw() {
    screen_.Feed(renderer_.Draw(U"> ", line_.Text(), line_.Cursor(), line_.ChangedFrom()));
    line_.MarkDrawn();
  }
  void Type(std::string_view text) {
    line_.Insert(ToUtf32(text));
    Draw();
  }
  void ExpectScreen(const std::vector<std::string>& rows, std::size_t row, std::size_t column) {
    EXPECT_EQ(screen_.Rows(), rows);
    EXPECT_EQ(screen_.CursorRow(), row);
    EXPECT_EQ(screen_.CursorColumn(), column);
    EXPECT_TRUE(screen_.Unknown().empty());
  }

  ScreenModel screen_{6, kWidth};
  ScreenRenderer renderer_;
  LineBuffer line_;
};

TEST_F(ScreenRendererTest, AWideCharacterThatDoesNotFitBeginsTheNextRow) {
  Begin();
  Type("abcdefg\xe6\x97\xa5");
  ExpectScreen({"> abcdefg", "\xe6\x97\xa5"}, 1, 2);
  line_.MoveLeft();
  Draw();
  ExpectScreen({"> abcdefg", "\xe6\x97\xa5"}, 1, 0);
}

TEST_F(ScreenRendererTest, FillingTheLastColumnPutsTheCursorOnTheNextRow) {
  Begin();
  Type("abcdefgh");
  ExpectScreen({"> abcdefgh"}, 1, 0);
  Type("\xcc\x81");  // a mark, on the last character of the row
  ExpectScreen({"> abcdefgh\xcc\x81"}, 1, 0);
  Type("i");
  ExpectScreen({"> abcdefgh\xcc\x81", "i"}, 1, 1);
}

TEST_F(ScreenRendererTest, EditsInAWrappedLineRedrawWhatFollows) {
  Begin();
  Type("abcdefghijkl");
  line_.MoveHome();
  Type("Z");
  ExpectScreen({"> Zabcdefg", "hijkl"}, 0, 3);
  line_.KillToEnd();
  Draw();
  ExpectScreen({"> Z"}, 0, 3);
}

TEST_F(ScreenRendererTest, ControlCharactersAndTabsShowInTheirColumns) {
  Begin();
  Type(
      "a\x01"
      "b\tc");
  ExpectScreen({"> a^Ab  c"}, 0, 9);
}

TEST_F(ScreenRendererTest, BeginsWhereTheCursorIs) {
  Begin("Pass: ");
  Type("abcd");
  line_.MoveHome();
  Draw();
  ExpectScreen({"Pass: > ab", "cd"}, 0, 8);
}

// A terminal puts a mark in the cell of the character before it, prompt included.
TEST_F(ScreenRendererTest, ADeletedMarkLeavesNothingBehind) {
  Begin();
  Type("\xcc\x81");
  line_.DeleteBackward();
  Draw();
  ExpectScreen({">"}, 0, 2);
  Type("ae\xcc\x81");
  line_.MoveLeft();
  line_.DeleteForward();
  Draw();
  ExpectScreen({"> ae"}, 0, 4);
}

TEST_F(ScreenRendererTest, ResizeDrawsTheLineAgainAtTheNewWidth) {
  Begin();
  Type("abcdefghijkl");
  screen_.Resize(6, 6);
  screen_.Feed(renderer_.Resize(6));
  Draw();
  ExpectScreen({"> abcd", "efghij", "kl"}, 2, 2);
}

}  // namespace
