// SPDX-License-Identifier: MIT
#include "scrivel/pager.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fake_terminal.hpp"

namespace {

using scrivel::Pager;
using scrivel::PagerHandle;
using scrivel::testing::FakeTerminal;
using Lines = std::vector<std::string>;

// Copies the lines into plain strings, so that they can be compared with a literal list.
Lines stored(const scrivel::Lines& lines) { return Lines(lines.begin(), lines.end()); }

TEST(PagerHandle, StartsEmpty) {
  const Pager pager;
  EXPECT_TRUE(pager.handle.buffer.empty());
  EXPECT_EQ(pager.handle.scroll_position(), 0u);
  // No header at all is a different state from a header without lines, which set_header("") gives.
  EXPECT_FALSE(pager.handle.header.has_value());
  EXPECT_FALSE(pager.handle.footer.has_value());
  EXPECT_FALSE(pager.handle.quit_requested);
}

TEST(PagerHandle, ClearBufferEmptiesKeepsStorageAndRewinds) {
  PagerHandle h;
  for (int i = 0; i < 100; ++i) h.append("line");
  h.set_header("top");
  h.set_scroll_position(42);
  h.quit();
  // The address of the first line's bytes, kept only for comparison with the address after the
  // refill; it is not read through.
  const char* block = h.buffer[0].data();
  h.clear_buffer();
  EXPECT_TRUE(h.buffer.empty());
  EXPECT_EQ(h.scroll_position(), 0u);
  // Clearing touches the lines and the position only: the header and a recorded quit request stay.
  EXPECT_EQ(h.header, Lines{"top"});
  EXPECT_TRUE(h.quit_requested);
  h.append("line");
  EXPECT_EQ(h.buffer[0].data(), block);  // refilled in the same block

  h.clear_buffer();
  // A position can be set with no lines stored. A clear_buffer that returned early on an empty
  // buffer would leave the 7 in place.
  h.set_scroll_position(7);
  h.clear_buffer();  // an empty buffer still rewinds
  EXPECT_EQ(h.scroll_position(), 0u);
}

TEST(PagerHandle, AppendTakesTheTextWholeAndLeavesScrollAlone) {
  PagerHandle h;
  h.set_scroll_position(3);
  // One append is one entry: unlike header and footer text, it is not split at line feeds, and its
  // CR LF stays.
  h.append("one\ntwo\r\n");
  std::string source = "copied";
  h.append(source);
  // Changing the source afterwards shows that the buffer holds its own copy.
  source[0] = 'X';
  EXPECT_EQ(stored(h.buffer), (Lines{"one\ntwo\r\n", "copied"}));
  EXPECT_EQ(h.scroll_position(), 3u);
}

TEST(PagerHandle, HeaderAndFooterAreSplitIntoLines) {
  // A line feed ends a line and does not start another: "a\nb\nc\n" gives three lines, not four,
  // and "\n" gives one empty line. A CR before the line feed is dropped with it.
  const struct {
    const char* name;
    std::string text;
    Lines lines;
  } cases[] = {
      {"empty text: present, no lines", "", {}},
      {"no line feed: one line", "status", {"status"}},
      {"one line feed only: one empty line", "\n", {""}},
      {"three lines", "a\nb\nc\n", {"a", "b", "c"}},
      {"three lines with CR LF", "a\r\nb\r\nc\r\n", {"a", "b", "c"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PagerHandle h;
    // Set first so that the second call has something to replace; lines added to the old ones
    // would fail the comparison.
    h.set_header("old\nheader\n");
    h.set_header(c.text);
    h.set_footer(c.text);
    // Stops the test here if the value is absent, because dereferencing an empty optional is
    // undefined.
    ASSERT_TRUE(h.header.has_value());
    ASSERT_TRUE(h.footer.has_value());
    EXPECT_EQ(*h.header, c.lines);
    EXPECT_EQ(*h.footer, c.lines);
  }
}

TEST(PagerHandle, ScrollPositionIsStoredUnchecked) {
  PagerHandle h;
  h.append("only");
  // Far past the single line stored, and too large for 32 bits, so neither a clamp nor a narrower
  // type would go unnoticed.
  h.set_scroll_position(1'000'000'000'000);
  EXPECT_EQ(h.scroll_position(), 1'000'000'000'000u);
}

TEST(PagerHandle, QuitOnlyRecordsTheRequest) {
  PagerHandle h;
  h.quit();
  h.quit();
  EXPECT_TRUE(h.quit_requested);
}

TEST(TerminalWidth, AsksTheTerminalOnEveryCall) {
  FakeTerminal fake;
  const Pager pager(fake.record());
  const PagerHandle& h = pager.handle;
  EXPECT_EQ(h.terminal_width(), 80);
  fake.columns = 132;
  EXPECT_EQ(h.terminal_width(), 132);
  // A width of 0 is handed on as it is, with no default put in its place.
  fake.columns = 0;
  EXPECT_EQ(h.terminal_width(), 0);
  // Three calls made three queries, so no width is remembered between them.
  EXPECT_EQ(fake.queries, 3);
}

TEST(TerminalWidth, AFailedQueryIsAFatalStop) {
  // In this style the death test's child runs the test binary afresh up to the statement, instead
  // of going on from a bare fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  FakeTerminal fake;
  fake.failing_query = 1;
  const Pager pager(fake.record());
  const PagerHandle& h = pager.handle;
  // The statement runs in a child process, whose exit code and standard error are matched. The
  // pattern leaves the error number open but fixes the source file named in the message.
  EXPECT_EXIT((void)h.terminal_width(), testing::ExitedWithCode(101),
              "an operation that had to succeed failed: Os \\{ code: [0-9]+.*src/lib/pager\\.cpp");
}

// The same query as an error value, for a host that would rather go on without the size.
TEST(TerminalSize, IsTheSizeNowOrTheQuerysError) {
  FakeTerminal fake;
  const Pager pager(fake.record());
  const PagerHandle& h = pager.handle;
  fake.columns = 132;
  fake.rows = 40;
  const auto size = h.terminal_size();
  ASSERT_TRUE(size.has_value());
  EXPECT_EQ(size->columns, 132);
  EXPECT_EQ(size->rows, 40);
  // Queries are counted from 1 over the life of the fake: the first has succeeded above, so this
  // makes the next one fail.
  fake.failing_query = 2;
  const auto failed = h.terminal_size();
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error(), scrivel::Error::from_errno(EIO));
  EXPECT_EQ(fake.queries, 2);
}

// Each callable notes in `log` when it is destroyed.
struct Noted {
  std::shared_ptr<std::vector<std::string>> log;
  std::string name;
  Noted(std::shared_ptr<std::vector<std::string>> l, std::string n)
      : log(std::move(l)), name(std::move(n)) {}
  // Moving empties the source's `log`, so a moved-from object notes nothing when destroyed and
  // only the last holder does. Declaring this constructor also removes copying, so a lambda that
  // holds a Noted can only be moved into its slot.
  Noted(Noted&& other) noexcept : log(std::move(other.log)), name(std::move(other.name)) {}
  ~Noted() {
    if (log) log->push_back(name);
  }
};

TEST(PagerSlots, ARegistrationDestroysTheCallableItReplaces) {
  auto log = std::make_shared<std::vector<std::string>>();
  Pager pager;
  pager.on_refresh([n = Noted(log, "first")](PagerHandle&) { n.log->push_back("first called"); });
  EXPECT_TRUE(log->empty());
  pager.on_refresh([n = Noted(log, "second")](PagerHandle&) { n.log->push_back("second called"); });
  // Checked while the pager is alive: the replaced callable is gone, the new one is not, and
  // neither was called.
  EXPECT_EQ(*log, Lines{"first"});
}

TEST(PagerSlots, DestroyingThePagerDestroysEachCallableOnceInSlotOrder) {
  auto log = std::make_shared<std::vector<std::string>>();
  {
    Pager pager;
    // Registered in the reverse of the order expected below, so that destruction in order of
    // registration would fail.
    pager.on_keypress([n = Noted(log, "keypress")](PagerHandle&, scrivel::KeyPress) {});
    pager.on_refresh([n = Noted(log, "refresh")](PagerHandle&) {});
    pager.on_init([n = Noted(log, "init")](PagerHandle&) {});
    EXPECT_TRUE(log->empty());
  }
  EXPECT_EQ(*log, (Lines{"init", "refresh", "keypress"}));
}

}  // namespace
