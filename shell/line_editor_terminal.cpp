#include "shell/line_editor_terminal.h"

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>

#include "client/text.h"
#include "shell/stdout_writer.h"

namespace corvane::shell {
namespace {

constexpr int kHistorySize = 1000;
constexpr const char* kClearScreen = "\x1b[H\x1b[2J";

}  // namespace

LineEditorTerminal::LineEditorTerminal() {
  // The editor works in characters; terminal input is UTF-8, whatever the environment says.
  std::setlocale(LC_CTYPE, "C.UTF-8");
  // Its error stream is standard output too: the shell writes nothing to the error stream.
  editor_ = ::el_init("CorvaneClient", stdin, stdout, stdout);
  history_ = ::history_init();
  if (editor_ == nullptr || history_ == nullptr) {
    if (editor_ != nullptr) ::el_end(editor_);
    if (history_ != nullptr) ::history_end(history_);
    throw TerminalError("Cannot start the line editor");
  }
  HistEvent event;
  ::history(history_, &event, H_SETSIZE, kHistorySize);
  ::el_set(editor_, EL_CLIENTDATA, this);
  ::el_set(editor_, EL_PROMPT, &LineEditorTerminal::CurrentPrompt);
  ::el_set(editor_, EL_EDITOR, "emacs");
  ::el_set(editor_, EL_HIST, ::history, history_);
  ::el_set(editor_, EL_BIND, "^R", "em-inc-search-prev", nullptr);
  // The editor puts the terminal back before a signal ends the process.
  ::el_set(editor_, EL_SIGNAL, 1);
}

LineEditorTerminal::~LineEditorTerminal() {
  ::el_end(editor_);
  ::history_end(history_);
}

char* LineEditorTerminal::CurrentPrompt(EditLine* editor) {
  void* data = nullptr;
  ::el_get(editor, EL_CLIENTDATA, &data);
  return static_cast<LineEditorTerminal*>(data)->prompt_.data();
}

std::optional<std::string> LineEditorTerminal::ReadLine(std::string_view prompt) {
  prompt_.assign(prompt);
  for (;;) {
    int count = 0;
    errno = 0;
    const char* line = ::el_gets(editor_, &count);
    if (line == nullptr) {
      if (count == 0) return std::nullopt;
      if (errno == EINTR) continue;
      throw TerminalError(std::string("Cannot read the terminal: ") + std::strerror(errno));
    }
    std::string_view read(line, static_cast<std::size_t>(count));
    if (read.ends_with('\n')) read.remove_suffix(1);
    std::string decoded = text::DecodeUtf8(read);
    if (!decoded.empty()) {
      HistEvent event;
      ::history(history_, &event, H_ENTER, decoded.c_str());
    }
    return decoded;
  }
}

void LineEditorTerminal::ClearScreen() {
  WriteToStdout(kClearScreen);
}

}  // namespace corvane::shell
