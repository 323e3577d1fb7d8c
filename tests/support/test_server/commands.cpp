/*
 * Turns one request, already split into words, into a reply appended to the output string. Execute
 * upper-cases the first word, turns away a session that still owes its password, finds the command
 * in a table and checks the word count, then runs the handler under the store's mutex. Handlers
 * report failure by throwing CommandError, which becomes an error reply. The small handlers
 * defined here leave the stored keys alone; those for strings, lists and hashes come from
 * command_support.h and are only listed in the table.
 */
#include "tests/support/test_server/commands.h"

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "tests/support/test_server/command_support.h"

namespace corvane::testserver {

namespace {

void Ping(Context&, const Words& w, std::string& out) {
  AppendSimple(out, w.size() == 2 ? std::string_view(w[1]) : std::string_view("PONG"));
}

void Echo(Context&, const Words& w, std::string& out) {
  AppendSimple(out, w[1]);
}

// A failed attempt throws before the flag is touched, so the session stays as it was.
void Auth(Context& ctx, const Words& w, std::string& out) {
  if (!ctx.session.password) throw CommandError("AUTH called without any password configured");
  if (w[1] != *ctx.session.password) throw CommandError("invalid password");
  ctx.session.authenticated = true;
  AppendSimple(out, "OK");
}

void Quit(Context& ctx, const Words&, std::string& out) {
  ctx.session.quit = true;
  AppendSimple(out, "OK");
}

// Nothing is ever written to disk, so a save cannot be claimed.
void Save(Context&, const Words&, std::string&) {
  throw CommandError("this server keeps its data in memory only; nothing is saved to disk");
}

struct Example {
  std::string_view command;
  std::string_view description;
};

// Each line can be typed into the shell as it stands, up to its "#".
constexpr std::string_view kEmailIntro =
    "E-mail messages as hashes: one key per message, one field per part.";
constexpr Example kEmailExamples[] = {
    {R"(HSET email:1 subject "Hello World")", "set one field"},
    {R"(HSET email:1 body "See you at noon.")", "values with blanks in quotes"},
    {"HMSET email:2 from bob subject Hi", "several fields at once"},
    {"HGET email:1 subject", "read one field"},
    {"HGETALL email:1", "the whole message"},
    {"HASKEY email:1", "is email:1 a hash?"},
    {"RPUSH inbox email:1 email:2", "keep message keys in a list"},
    {"LGET inbox", "the whole mailbox"},
};

// One array reply, so that the shell prints it as numbered lines.
void Help(Context&, const Words& w, std::string& out) {
  if (AsciiCase(w[1], true) != "EMAIL") {
    throw CommandError("unknown HELP topic '" + w[1] + "', try HELP EMAIL");
  }
  // The longest example has 36 characters, so with the two blanks added below, every "#" lands at
  // offset 38.
  std::size_t column = 0;
  for (const Example& example : kEmailExamples) column = std::max(column, example.command.size());
  // The announced count has to equal the elements that follow: the intro and eight examples make
  // 9.
  AppendArray(out, 1 + std::size(kEmailExamples));
  AppendSimple(out, kEmailIntro);
  for (const Example& example : kEmailExamples) {
    std::string line(example.command);
    line.resize(column + 2, ' ');
    AppendSimple(out, line.append("# ").append(example.description));
  }
}

using Handler = void (*)(Context&, const Words&, std::string&);

struct Command {
  std::string_view name;  // upper case
  std::size_t minWords;   // the command word included
  std::size_t maxWords;   // 0: no limit
  bool pairs;             // the words after the key come in field-value pairs
  Handler handler;
};

// Handlers index their words unchecked, so minWords must cover what they read unconditionally:
// HGET reads w[2] and needs 3. LPOS allows two option pairs after its 3 words, and its handler
// itself refuses an option without a value.
constexpr Command kCommands[] = {
    {"SET", 3, 3, false, Set},
    {"GET", 2, 2, false, Get},
    {"DEL", 2, 0, false, Del},
    {"KEYS", 2, 2, false, Keys},
    {"HSET", 4, 0, true, HSet},
    {"HGET", 3, 3, false, HGet},
    {"HDEL", 3, 0, false, HDel},
    {"HEXISTS", 3, 3, false, HExists},
    {"HGETALL", 2, 2, false, HGetAll},
    {"HMSET", 4, 0, true, HMSet},
    {"LPUSH", 3, 0, false, LPush},
    {"RPUSH", 3, 0, false, RPush},
    {"LPOP", 2, 2, false, LPop},
    {"RPOP", 2, 2, false, RPop},
    {"LLEN", 2, 2, false, LLen},
    {"LRANGE", 4, 4, false, LRange},
    {"LINDEX", 3, 3, false, LIndex},
    {"LSET", 4, 4, false, LSet},
    {"LPOS", 3, 7, false, LPos},
    {"LTRIM", 4, 4, false, LTrim},
    {"LREM", 4, 4, false, LRem},
    {"PING", 1, 2, false, Ping},
    {"ECHO", 2, 2, false, Echo},
    {"AUTH", 2, 2, false, Auth},
    {"QUIT", 1, 0, false, Quit},
    {"SEXISTS", 2, 2, false, KeyHolds<std::string>},
    {"LEXISTS", 2, 2, false, KeyHolds<List>},
    {"HASKEY", 2, 2, false, KeyHolds<Hash>},
    {"LGET", 2, 3, false, LGet},
    {"HELP", 2, 2, false, Help},
    {"SAVE", 1, 1, false, Save},
    {"BGSAVE", 1, 1, false, Save},
};

// The comparison is exact, so the name must be in upper case already; null means an unknown
// command.
const Command* FindCommand(const std::string& upperName) {
  auto found = std::find_if(std::begin(kCommands), std::end(kCommands),
                            [&](const Command& c) { return c.name == upperName; });
  return found == std::end(kCommands) ? nullptr : found;
}

bool CountFits(const Command& command, std::size_t words) {
  if (words < command.minWords) return false;
  if (command.maxWords != 0 && words > command.maxWords) return false;
  // Command word and key make two, so complete pairs keep the total even: HSET k f v has 4 words
  // and passes, while 5 would leave a field without its value.
  return !command.pairs || words % 2 == 0;
}

}  // namespace

void Execute(Store& store, Session& session, const std::vector<std::string>& words,
             std::string& out) {
  if (words.empty()) return;
  const std::string name = AsciiCase(words[0], true);
  // Comes before the lookup, so an unauthenticated client gets this same answer for unknown
  // commands too.
  if (session.password && !session.authenticated && name != "AUTH") {
    AppendError(out, "NOAUTH Authentication required.");
    return;
  }
  const Command* command = FindCommand(name);
  if (!command) {
    AppendError(out, "unknown command '" + words[0] + "'");
    return;
  }
  if (!CountFits(*command, words.size())) {
    AppendError(out, "wrong number of arguments for '" + AsciiCase(name, false) + "' command");
    return;
  }
  // out may still hold replies to earlier requests, so an error cuts back only to this mark.
  // Changes to the store are not undone: a handler has to finish its checks before it modifies
  // anything.
  const std::size_t mark = out.size();
  Context ctx{store, session};
  try {
    std::lock_guard lock(store.mutex);
    command->handler(ctx, words, out);
  } catch (const CommandError& e) {
    out.resize(mark);
    AppendError(out, e.what());
  }
}

}  // namespace corvane::testserver
