// SPDX-License-Identifier: MIT
// Keys while the pager is busy, from the terminal's side: typed during a search that takes long,
// pasted into the search prompt, and pressed while the match count goes on.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host_in_pty.hpp"
#include "pty.hpp"
#include "screen.hpp"

namespace {

using namespace std::chrono_literals;
using scrivel::testing::exited_with;
using scrivel::testing::kFooter;
using scrivel::testing::Reader;

// The pattern costs PCRE2 its whole match limit on every content line: "L7 " and sixty a's
// followed by "!", on which (a+)+$ tries every way of cutting the a's before it fails. A search
// through them all takes a second or more; the screen tells the lines apart by their numbers.
constexpr std::string_view kCostlyPattern = "/(a+)+$";

class CostlyLines {
 public:
  explicit CostlyLines(int lines)
      : path_(fmt::format("{}/busy_input_{}_{}.txt", ::testing::TempDir(), ::getpid(), lines)) {
    std::ofstream out(path_);
    out << "--\n";
    for (int i = 0; i < lines; ++i) out << fmt::format("L{} {}!\n", i, std::string(60, 'a'));
    out << "--\n" << kFooter << '\n';
  }
  ~CostlyLines() { std::filesystem::remove(path_); }
  std::string fixture() const { return "--fixture=" + path_; }

 private:
  std::string path_;
};

std::string row_of(int line) {
  return fmt::format("L{} {}", line, std::string(38 - std::to_string(line).size(), 'a'));
}

// Reads on, painting what comes from byte `from` on, until content line `top` is on the first
// row and the footer on the last.
bool wait_for_top(Reader& reader, std::size_t from, int top) {
  std::size_t fed = from;
  return reader.host.pty().read_until(
      [&](std::string_view out) {
        reader.screen.feed(out.substr(fed));
        fed = out.size();
        return reader.screen.row(0) == row_of(top) && reader.screen.row(7) == kFooter;
      },
      10s);
}

TEST(LongSearch, ControlCOrEscEndsItAtOnceAndTheKeysBeforeAndAfterItAreServedAfter) {
  const CostlyLines costly(100);
  const struct {
    const char* name;
    std::vector<std::string_view> writes;  // after the pattern: Enter and the keys, each a write
    int top;                               // the content line on top once all is served
  } cases[] = {
      {"Down then Control+C, typed ahead with Enter", {"\r\x1b[B\x03"}, 1},
      {"j then Esc, typed ahead with Enter", {"\rj\x1b"}, 1},
      {"Control+C then two j", {"\r\x03jj"}, 2},
      {"typed while it runs", {"\r", "j", "\x03", "j"}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reader reader({costly.fixture()}, 8, 40);
    ASSERT_TRUE(reader.press(kCostlyPattern));
    const std::size_t seen = reader.host.output().size();
    for (const std::string_view keys : c.writes) {
      reader.host.pty().send(keys);
      if (c.writes.size() > 1) reader.host.pty().settle(100ms, 100ms);
    }
    ASSERT_TRUE(reader.host.pty().wait_for("Search interrupted", 10s, seen))
        << reader.host.output().substr(seen);
    EXPECT_TRUE(wait_for_top(reader, seen, c.top)) << reader.screen.text();
    // Nothing typed quit the pager: q does.
    reader.quit();
  }
}

TEST(LongSearch, AQuitKeyTypedDuringItQuitsOnlyOnceItHasEnded) {
  const CostlyLines costly(100);
  Reader reader({costly.fixture()}, 8, 40);
  ASSERT_TRUE(reader.press(kCostlyPattern));
  const std::size_t seen = reader.host.output().size();
  reader.host.pty().send("\rq");
  EXPECT_EQ(reader.host.pty().wait_exit(20s), exited_with(0));
  EXPECT_NE(reader.host.output().find("Pattern not found", seen), std::string::npos);
}

TEST(LongSearch, ResizesDuringItMakeOneRefreshOnceItHasEnded) {
  const CostlyLines costly(100);
  Reader reader({costly.fixture()}, 8, 40);
  ASSERT_TRUE(reader.press(kCostlyPattern));
  const std::size_t seen = reader.host.output().size();
  reader.host.pty().send("\r");
  for (const std::uint16_t columns : {41, 42}) {
    reader.host.pty().settle(100ms, 100ms);
    reader.host.pty().resize(8, columns);
  }
  ASSERT_TRUE(reader.host.pty().wait_for("Pattern not found", 20s, seen));
  ASSERT_TRUE(reader.host.wait_log("refresh 2"));
  reader.host.pty().settle(200ms, 5s);
  EXPECT_EQ(reader.host.log(), "init\nrefresh 1 width=40\nrefresh 2 width=42\n");
  reader.quit();
}

// A thousand characters pasted into the prompt are taken together and drawn once or a few
// times, as the terminal hands them over, not once a character; the keys after them in the same
// paste are served as they would be after typing.
TEST(PromptPaste, IsTakenWholeAndShowsItsEnd) {
  const std::string paste = std::string(990, 'x') + "0123456789";
  const struct {
    const char* name;
    std::string after;   // sent with the paste, in the same write
    std::string bottom;  // the bottom row once all is served
  } cases[] = {
      {"the prompt stays open", "", "/" + std::string(28, 'x') + "0123456789"},
      {"Control+C after it closes the prompt", "\x03", "the footer"},
      {"Enter after it searches", "\r", "Pattern not found: " + std::string(21, 'x')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reader reader({"--fixture=" + scrivel::testing::fixture("search.txt")}, 8, 40);
    ASSERT_TRUE(reader.press("/"));
    const std::size_t seen = reader.host.output().size();
    reader.host.pty().send(paste + c.after);
    std::size_t fed = seen;
    const bool shown = reader.host.pty().read_until(
        [&](std::string_view out) {
          reader.screen.feed(out.substr(fed));
          fed = out.size();
          return reader.screen.row(7) == c.bottom;
        },
        20s);
    EXPECT_TRUE(shown) << reader.screen.text();
    reader.host.pty().settle(100ms, 2s);
    const std::string_view drawn = std::string_view(reader.host.output()).substr(seen);
    EXPECT_LT(scrivel::testing::count(drawn, "\x1b[2J"), 10u);
    if (c.after.empty()) {
      ASSERT_TRUE(reader.press("\x03"));
    }
    EXPECT_EQ(reader.host.log(), "init\nrefresh 1 width=40\n");
    reader.quit();
  }
}

}  // namespace
