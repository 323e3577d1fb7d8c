#include <gtest/gtest.h>
#include <signal.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/shell/pty_session.h"
#include "tests/shell/screen_model.h"
#include "tests/shell/shell_texts.h"
#include "tests/support/scripted_server.h"

// The line editor at a keyboard, on a pseudo-terminal: what reaches the server for the keys of
// common terminals, and the screen as a terminal draws it across resizes, stops and signals.
namespace {

using corvane::testing::AtEditorPrompt;
using corvane::testing::AtFirstPrompt;
using corvane::testing::Client;
using corvane::testing::EndClientAndJobControl;
using corvane::testing::HidesAnswer;
using corvane::testing::JobControlShell;
using corvane::testing::kJobShellPrompt;
using corvane::testing::kLineModes;
using corvane::testing::PlainParent;
using corvane::testing::ProcessState;
using corvane::testing::PtySession;
using corvane::testing::Replies;
using corvane::testing::ScreenModel;
using corvane::testing::ScriptedServer;
using corvane::testing::StartClientUnderJobControl;
namespace texts = corvane::testing::texts;

constexpr std::size_t kRows = 24;
constexpr std::size_t kColumns = 80;
constexpr std::string_view kHome = "\x01";
constexpr std::string_view kSuspend = "\x1a";
const std::string kEsc = "\x1b";
// Two characters of two columns each.
const std::string kSun = "\xe6\x97\xa5";
const std::string kBook = "\xe6\x9c\xac";

// The session's output so far, drawn on a screen of the session's size.
class Screen {
 public:
  explicit Screen(PtySession& session) : session_(session), model_(kRows, kColumns) {}

  // Reads output until the screen passes the test; false when it did not in time.
  bool WaitFor(const std::function<bool(const ScreenModel&)>& test) {
    return session_.WaitUntil([&] {
      Take();
      return test(model_);
    });
  }
  // Until the cursor's row reads `row` and the cursor is at `column`.
  bool WaitForCursorRow(std::string_view row, std::size_t column) {
    return WaitFor([&](const ScreenModel& model) {
      return model.Row(model.CursorRow()) == row && model.CursorColumn() == column;
    });
  }
  // Both the terminal and its model take the new size, after the output drawn at the old one.
  void Resize(std::size_t rows, std::size_t columns) {
    Take();
    model_.Resize(rows, columns);
    session_.Resize(static_cast<unsigned short>(rows), static_cast<unsigned short>(columns));
  }
  const ScreenModel& Model() const { return model_; }
  // The rows up to the cursor's, the cursor's last.
  std::vector<std::string> RowsToCursor() const {
    std::vector<std::string> rows;
    for (std::size_t row = 0; row <= model_.CursorRow(); ++row) rows.push_back(model_.Row(row));
    return rows;
  }

  friend std::ostream& operator<<(std::ostream& out, const Screen& screen) {
    out << "screen, cursor at row " << screen.model_.CursorRow() << " column "
        << screen.model_.CursorColumn() << ":\n";
    for (const std::string& row : screen.model_.Rows()) out << '|' << row << "|\n";
    for (const std::string& unknown : screen.model_.Unknown()) out << "not drawn: " << unknown;
    return out;
  }

 private:
  void Take() {
    const std::string& output = session_.Screen();
    model_.Feed(std::string_view(output).substr(taken_));
    taken_ = output.size();
  }

  PtySession& session_;
  ScreenModel model_;
  std::size_t taken_ = 0;
};

// The rows at the end of `rows`, as many as `tail` holds.
std::vector<std::string> Last(const std::vector<std::string>& rows, std::size_t count) {
  return {rows.end() - static_cast<std::ptrdiff_t>(std::min(count, rows.size())), rows.end()};
}

// Keys typed at the prompt, then Enter: the request that reaches the server.
struct KeysCase {
  const char* name;
  std::string keys;
  std::string request;
};

std::ostream& operator<<(std::ostream& out, const KeysCase& param) {
  return out << param.name;
}

class PtyKeysTest : public ::testing::TestWithParam<KeysCase> {};

TEST_P(PtyKeysTest, SendTheLineAsEdited) {
  const KeysCase& param = GetParam();
  ScriptedServer server(Replies({"+done\r\n", "+OK\r\n", "+OK\r\n"}));
  PtySession shell(Client(server.Port()));
  const std::size_t prompted = AtFirstPrompt(shell);
  ASSERT_NE(prompted, std::string::npos) << shell.Screen();
  shell.Type(param.keys + "\r");
  ASSERT_NE(shell.WaitFor("+done", prompted), std::string::npos) << shell.Screen();
  shell.Type("\r");
  EXPECT_EQ(shell.WaitForExit(), 0);
  EXPECT_EQ(server.WaitForPeerClose(), param.request + "\r\nQUIT\r\nQUIT\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Keys, PtyKeysTest,
    ::testing::Values(
        // Keys with no meaning here insert nothing, whatever their parameters.
        KeysCase{"F5", "SET k a\x1b[15~b", "SET k ab"},
        KeysCase{"Insert", "SET k a\x1b[2~b", "SET k ab"},
        KeysCase{"PageUp", "SET k a\x1b[5~b", "SET k ab"},
        KeysCase{"ShiftF5", "SET k a\x1b[15;2~b", "SET k ab"},
        KeysCase{"F1AsSs3", "SET k a\x1bOPb", "SET k ab"},
        KeysCase{"FocusIn", "SET k a\x1b[Ib", "SET k ab"},
        KeysCase{"MouseReport", "SET k a\x1b[<0;12;5Mb", "SET k ab"},
        KeysCase{"BracketedPaste", "SET k \x1b[200~ab\x1b[201~", "SET k ab"},
        // No key opens a command mode; an Alt-letter with no meaning keeps the line.
        KeysCase{"AltX", "SET k a\x1bxb", "SET k ab"},
        KeysCase{"AltColon", "SET k a\x1b:b", "SET k ab"},
        KeysCase{"HomeCsiH", "ET k ab\x1b[HS", "SET k ab"},
        KeysCase{"HomeSs3H", "ET k ab\x1bOHS", "SET k ab"},
        KeysCase{"Home1Tilde", "ET k ab\x1b[1~S", "SET k ab"},
        KeysCase{"Home7Tilde", "ET k ab\x1b[7~S", "SET k ab"},
        KeysCase{"EndCsiF", "SET k a\x01\x1b[Fb", "SET k ab"},
        KeysCase{"EndSs3F", "SET k a\x01\x1bOFb", "SET k ab"},
        KeysCase{"End4Tilde", "SET k a\x01\x1b[4~b", "SET k ab"},
        KeysCase{"End8Tilde", "SET k a\x01\x1b[8~b", "SET k ab"},
        KeysCase{"Delete", "SET k axb\x1b[D\x1b[D\x1b[3~", "SET k ab"},
        KeysCase{"LeftAsSs3", "SET k b\x1bODa", "SET k ab"},
        KeysCase{"CtrlLeft", "SET k b\x1b[1;5Da ", "SET k a b"},
        KeysCase{"CtrlRight", "SET b\x01\x1b[1;5C k a", "SET k a b"},
        KeysCase{"AltLeft", "SET k b\x1b[1;3Da ", "SET k a b"},
        KeysCase{"AltRight", "SET b\x01\x1b[1;3C k a", "SET k a b"},
        KeysCase{"AltB", "SET k b" + kEsc + "ba ", "SET k a b"},
        KeysCase{"AltF", "SET b\x01" + kEsc + "f k a", "SET k a b"},
        KeysCase{"AltBOverLettersBeyondAscii", "SET k w\xc3\xb6rld" + kEsc + "ba ",
                 "SET k a w\xc3\xb6rld"},
        KeysCase{"AltD", "SET k xyz ab" + kEsc + "b" + kEsc + "b" + kEsc + "d", "SET k ab"},
        KeysCase{"AltBackspace", "SET k ab xyz\x1b\x7f", "SET k ab"},
        KeysCase{"CtrlW", "SET k ab xy-z\x17", "SET k ab"},
        KeysCase{"CtrlU", "xyz\x15SET k ab", "SET k ab"},
        KeysCase{"CtrlK", "SET k abxyz\x1b[D\x1b[D\x1b[D\x0b", "SET k ab"},
        KeysCase{"CtrlT", "SET k ba\x14", "SET k ab"},
        KeysCase{"CtrlDDeletesNext", "SET k axb\x02\x02\x04", "SET k ab"},
        KeysCase{"CtrlLRedrawsTheLine",
                 "SET k a\x0c"
                 "b",
                 "SET k ab"},
        KeysCase{"CtrlVInsertsTheNextKey",
                 "SET k a\x16\x01"
                 "b",
                 "SET k a\x01"
                 "b"},
        KeysCase{"CtrlH", "SET k abx\x08", "SET k ab"},
        KeysCase{"CtrlKThenCtrlY", "k b\x01\x0bSET \x19", "SET k b"},
        KeysCase{"InsertBeforeWide", "SET k " + kSun + kBook + "\x1b[Da",
                 "SET k " + kSun + "a" + kBook}),
    [](const ::testing::TestParamInfo<KeysCase>& info) { return info.param.name; });

TEST(PtyEditorTest, HistoryIsRecalledAndSearched) {
  ScriptedServer server(
      Replies({"+one\r\n", "+two\r\n", "+three\r\n", "+four\r\n", "+OK\r\n", "+OK\r\n"}));
  PtySession shell(Client(server.Port()));
  std::size_t at = AtFirstPrompt(shell);
  ASSERT_NE(at, std::string::npos) << shell.Screen();
  // Up, Ctrl-P and Ctrl-R with a further Ctrl-R, each edited before it is sent again.
  const std::vector<std::pair<std::string, std::string>> steps = {{"SET k a\r", "+one"},
                                                                  {"\x1b[Ab\r", "+two"},
                                                                  {"\x10\x10\x7f"
                                                                   "c\r",
                                                                   "+three"},
                                                                  {"\x12k a\x12\x05z\r", "+four"}};
  for (const auto& [keys, reply] : steps) {
    shell.Type(keys);
    at = shell.WaitFor(reply, at);
    ASSERT_NE(at, std::string::npos) << shell.Screen();
    ASSERT_NE(AtEditorPrompt(shell, at), std::string::npos) << shell.Screen();
  }
  shell.Type("\r");
  EXPECT_EQ(shell.WaitForExit(), 0);
  EXPECT_EQ(server.WaitForPeerClose(),
            "SET k a\r\nSET k ab\r\nSET k c\r\nSET k az\r\nQUIT\r\nQUIT\r\n");
}

// "> " and the text typed after it, on a screen 80 columns wide, long enough to wrap at 40.
const std::string kLongLine = "SET k " + std::string(60, 'x');

// Under a job-control shell: starts the client, answers the password prompt, types the keys
// and stops the client with Ctrl-Z; returns where the job-control shell's prompt ends then (npos
// if anything did not come).
std::size_t TypeThenStop(PtySession& session, std::uint16_t port, const std::string& keys) {
  const std::size_t started = StartClientUnderJobControl(session, port);
  if (started == std::string::npos) return started;
  const std::size_t prompted = AtFirstPrompt(session, started);
  if (prompted == std::string::npos) return prompted;
  session.Type(keys);
  const std::size_t typed = session.WaitFor(keys, prompted);
  if (typed == std::string::npos) return typed;
  session.Type(kSuspend);
  const std::size_t stopped = session.WaitFor("Stopped", typed);
  if (stopped == std::string::npos) return stopped;
  return session.WaitFor(kJobShellPrompt, stopped);
}

// kLongLine, edited at its start on a screen 40 columns wide, shows on two rows.
void ExpectLongLineEditedAtWidth40(PtySession& session, Screen& screen) {
  session.Type(std::string(kHome) + "Z");
  const std::string first = "> ZSET k " + std::string(31, 'x');
  ASSERT_TRUE(screen.WaitForCursorRow(first, 3)) << screen;
  EXPECT_EQ(Last(screen.Model().Rows(), 2), (std::vector<std::string>{first, std::string(29, 'x')}))
      << screen;
}

TEST(PtyEditorTest, ResizeRedrawsTheLineAtTheNewWidth) {
  ScriptedServer server(Replies({"+done\r\n", "+OK\r\n", "+OK\r\n"}));
  PtySession shell(Client(server.Port()));
  Screen screen(shell);
  ASSERT_NE(AtFirstPrompt(shell), std::string::npos) << shell.Screen();
  shell.Type(kLongLine);
  ASSERT_TRUE(screen.WaitForCursorRow("> " + kLongLine, 68)) << screen;

  screen.Resize(kRows, 40);
  ExpectLongLineEditedAtWidth40(shell, screen);
  shell.Type("\r");
  ASSERT_NE(shell.WaitFor("+done"), std::string::npos) << shell.Screen();
  shell.Type("\r");
  EXPECT_EQ(shell.WaitForExit(), 0);
  EXPECT_EQ(server.WaitForPeerClose(), "Z" + kLongLine + "\r\nQUIT\r\nQUIT\r\n");
}

TEST(PtyEditorTest, ResizeWhileStoppedIsTakenOnContinue) {
  ScriptedServer server(Replies({"+done\r\n", "+OK\r\n", "+OK\r\n"}));
  PtySession session(JobControlShell());
  Screen screen(session);
  const std::size_t jobPrompt = TypeThenStop(session, server.Port(), kLongLine);
  ASSERT_NE(jobPrompt, std::string::npos) << session.Screen();
  screen.Resize(kRows, 40);
  session.Type("fg\r");
  ASSERT_NE(AtEditorPrompt(session, jobPrompt), std::string::npos) << session.Screen();
  ExpectLongLineEditedAtWidth40(session, screen);
  session.Type("\r");
  const std::size_t answered = session.WaitFor("+done", jobPrompt);
  ASSERT_NE(answered, std::string::npos) << session.Screen();
  EndClientAndJobControl(session, answered);
  EXPECT_EQ(server.WaitForPeerClose(), "Z" + kLongLine + "\r\nQUIT\r\nQUIT\r\n");
}

TEST(PtyEditorTest, CtrlZBgFgDrawsTheLineOnce) {
  ScriptedServer server(Replies({"+done\r\n", "+OK\r\n", "+OK\r\n"}));
  PtySession session(JobControlShell());
  Screen screen(session);
  std::size_t jobPrompt = TypeThenStop(session, server.Port(), "SET k bg");
  ASSERT_NE(jobPrompt, std::string::npos) << session.Screen();
  session.Type("bg\r");
  // bg names the job with an ampersand, then the job-control shell prompts again.
  const std::size_t inBackground = session.WaitFor("&", jobPrompt);
  ASSERT_NE(inBackground, std::string::npos) << session.Screen();
  jobPrompt = session.WaitFor(kJobShellPrompt, inBackground);
  ASSERT_NE(jobPrompt, std::string::npos) << session.Screen();
  // Waiting for a line in the background, it stops as a reader of the terminal does: fg sends
  // a job that runs no SIGCONT, so only a stopped one learns that it may draw again.
  const pid_t client = session.WaitForChild();
  ASSERT_GT(client, 0);
  EXPECT_TRUE(session.WaitUntil([client] { return ProcessState(client) == 'T'; }))
      << "still running in the background";
  session.Type("fg\r");
  ASSERT_NE(AtEditorPrompt(session, jobPrompt), std::string::npos) << session.Screen();

  session.Type("X");
  ASSERT_TRUE(screen.WaitForCursorRow("> SET k bgX", 11)) << screen;
  std::size_t shown = 0;
  for (const std::string& row : screen.Model().Rows()) {
    if (row.find("SET k bg") != std::string::npos) ++shown;
  }
  EXPECT_EQ(shown, 2u) << "the line before the stop and once after fg\n" << screen;
  session.Type("\r");
  const std::size_t answered = session.WaitFor("+done", jobPrompt);
  ASSERT_NE(answered, std::string::npos) << session.Screen();
  EndClientAndJobControl(session, answered);
  EXPECT_EQ(server.WaitForPeerClose(), "SET k bgX\r\nQUIT\r\nQUIT\r\n");
}

TEST(PtyEditorTest, LineAfterTheUnansweredPasswordPromptKnowsItsColumn) {
  ScriptedServer server(Replies({"+done\r\n", "+OK\r\n", "+OK\r\n"}));
  PtySession shell(Client(server.Port()));
  Screen screen(shell);
  const std::size_t asked = shell.WaitFor(texts::kAskPassword);
  ASSERT_NE(asked, std::string::npos) << shell.Screen();
  ASSERT_TRUE(shell.WaitForSettings(&HidesAnswer));
  shell.Type("\x04");  // end of input: no password, and no line end on the screen
  ASSERT_NE(AtEditorPrompt(shell, asked), std::string::npos) << shell.Screen();

  shell.Type("ET k ab\x1b[D\x1b[D" + std::string(kHome) + "S");
  const std::string row = texts::kAskPassword + "> SET k ab";
  EXPECT_TRUE(screen.WaitForCursorRow(row, texts::kAskPassword.size() + 3)) << screen;
  shell.Type("\r");
  ASSERT_NE(shell.WaitFor("+done"), std::string::npos) << shell.Screen();
  shell.Type("\r");
  EXPECT_EQ(shell.WaitForExit(), 0);
  EXPECT_EQ(server.WaitForPeerClose(), "SET k ab\r\nQUIT\r\nQUIT\r\n");
}

TEST(PtyEditorTest, InsertingBeforeAWideCharacterLeavesTheCursorOnIt) {
  ScriptedServer server(Replies({"+OK\r\n", "+OK\r\n"}));
  PtySession shell(Client(server.Port()));
  Screen screen(shell);
  ASSERT_NE(AtFirstPrompt(shell), std::string::npos) << shell.Screen();
  // The cursor goes back before the second wide character.
  shell.Type("SET k " + kSun + kBook + "\x1b[Da");
  EXPECT_TRUE(screen.WaitForCursorRow("> SET k " + kSun + "a" + kBook, 11)) << screen;
  shell.Type("b");
  EXPECT_TRUE(screen.WaitForCursorRow("> SET k " + kSun + "ab" + kBook, 12)) << screen;
}

TEST(PtyEditorTest, CtrlCEndsTheLineThenTheClientAlone) {
  ScriptedServer server;
  PtySession session(PlainParent(server.Port()));
  Screen screen(session);
  ASSERT_NE(AtFirstPrompt(session), std::string::npos) << session.Screen();
  session.Type("SET k abc\x1b[D");
  ASSERT_TRUE(screen.WaitForCursorRow("> SET k abc", 10)) << screen;
  session.Type("\x03");  // the terminal's interrupt character
  ASSERT_NE(session.WaitFor("client ended: " + std::to_string(128 + SIGINT)), std::string::npos)
      << session.Screen();
  EXPECT_EQ(session.WaitForExit(), 0) << "the parent did not survive";
  ASSERT_TRUE(screen.WaitFor([](const ScreenModel& model) { return model.CursorColumn() == 0; }));
  EXPECT_EQ(Last(screen.RowsToCursor(), 3),
            (std::vector<std::string>{"> SET k abc", "client ended: 130", ""}))
      << screen;
  EXPECT_EQ(session.Settings().c_lflag & kLineModes, session.Initial().c_lflag & kLineModes);
  EXPECT_EQ(server.WaitForPeerClose(), "") << "the shell does not QUIT";
}

}  // namespace
