// SPDX-License-Identifier: MIT
// The pager's run over a fake terminal: which steps it takes on the terminal, how often it draws,
// and which callbacks it calls, for a scripted series of events.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "fake_terminal.hpp"
#include "scrivel/pager.hpp"

namespace {

using scrivel::Key;
using scrivel::KeyPress;
using scrivel::Modifiers;
using scrivel::Pager;
using scrivel::PagerHandle;
using scrivel::TerminalEvent;
using scrivel::testing::FakeTerminal;
using Steps = std::vector<std::string>;

// The terminal steps of a run that draws `screens` times and then gives the terminal back.
Steps drawn(int screens) {
  // Each screen counts as two flushes, so drawn(2) is screen on, raw on, four flushes, raw off,
  // screen off. Tests compare the whole list, so a missing, extra or misplaced step fails them.
  Steps steps = {"screen on", "raw on"};
  for (int i = 0; i < screens; ++i) steps.insert(steps.end(), {"flush", "flush"});
  steps.insert(steps.end(), {"raw off", "screen off"});
  return steps;
}

// Each case scripts the events one run receives. The script ends in something that quits, except
// in the last case, where it is empty and the wait fails; that run returns true, yet the terminal
// is still given back in the same order.
TEST(Run, TakesTheStepsEachEventCalls) {
  const KeyPress q{Key::character('q')};
  const KeyPress x{Key::character('x')};
  const KeyPress down{Key::Down};
  const KeyPress control_c{Key::character('c'), Modifiers::Control};
  const scrivel::Resize resize{100, 30};
  enum class Quit { Never, OnSecondRefresh, OnX };
  const struct {
    const char* name;
    std::vector<TerminalEvent> events;
    Quit quit;
    int screens;  // how often the screen is drawn
    bool failed;  // what run returns
    std::uint64_t scroll;
    // The refresh count includes the one made before the first screen, so q alone gives 1 and a
    // resize followed by q gives 2. Keys the pager handles itself, such as q and Down, add nothing
    // to keypresses.
    int refreshes, keypresses;
  } cases[] = {
      {"q quits after the first screen", {q}, Quit::Never, 1, false, 0, 1, 0},
      {"Down scrolls and draws again", {down, q}, Quit::Never, 2, false, 1, 1, 0},
      {"Control+c quits", {control_c}, Quit::Never, 1, false, 0, 1, 0},
      {"a mouse event draws nothing", {scrivel::MouseEvent{}, q}, Quit::Never, 1, false, 0, 1, 0},
      {"a resize refreshes and draws", {resize, q}, Quit::Never, 2, false, 0, 2, 0},
      {"a resize whose refresh quits", {resize}, Quit::OnSecondRefresh, 1, false, 0, 2, 0},
      {"a forwarded key: a refresh and a screen", {x, q}, Quit::Never, 2, false, 0, 2, 1},
      {"a forwarded key that quits: its refresh, no screen", {x}, Quit::OnX, 1, false, 0, 2, 1},
      {"a failed wait: the terminal back, run says so", {}, Quit::Never, 1, true, 0, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeTerminal fake;
    // The fake terminal is new for each case, so neither queued events nor recorded steps carry
    // over to the next one.
    fake.events.assign(c.events.begin(), c.events.end());
    int refreshes = 0, keypresses = 0;
    Pager pager(fake.record());
    pager.on_keypress([&](PagerHandle& h, KeyPress press) {
      ++keypresses;
      // The quit asked for here does not skip the refresh owed for the key: the case expects two
      // refreshes but only the first screen.
      if (c.quit == Quit::OnX && press == x) h.quit();
    });
    // Refills the content as a host does, keeping the scroll position.
    pager.on_refresh([&](PagerHandle& h) {
      // The position is read before the buffer is emptied and set again once the lines are back,
      // so it does not depend on what clearing does to it. Without that, a refill could lose the
      // place the reader had reached.
      const std::uint64_t kept = h.scroll_position();
      ++refreshes;
      h.clear_buffer();
      for (int i = 0; i < 100; ++i) h.append("line " + std::to_string(i));
      h.set_scroll_position(kept);
      // Refresh 1 comes before the first screen, so refresh 2 is the one the resize causes.
      // Quitting inside it must prevent the draw that would follow, which is why that case expects
      // one screen.
      if (c.quit == Quit::OnSecondRefresh && refreshes == 2) h.quit();
    });
    EXPECT_EQ(pager.run(), c.failed);
    // Comparing the full list also checks the order: the screen is switched before raw mode goes
    // on, and the two are undone in reverse.
    EXPECT_EQ(fake.steps, drawn(c.screens));
    EXPECT_EQ(pager.handle.scroll_position(), c.scroll);
    EXPECT_EQ(refreshes, c.refreshes);
    EXPECT_EQ(keypresses, c.keypresses);
  }
}

// Forwarded keys that are already waiting are handed over one after another, and a single refresh
// and screen then serve them all. With x, Down, y, q the screens are the first one, one after x
// and its refresh, one for Down, and one after y and its refresh: four in all, with three
// refreshes.
TEST(Run, KeysTypedAheadGoToTheHostBeforeTheOneRefreshTheyShare) {
  const KeyPress x{Key::character('x')};
  const KeyPress y{Key::character('y')};
  const KeyPress z{Key::character('z')};
  const KeyPress q{Key::character('q')};
  const KeyPress down{Key::Down};
  const scrivel::Resize resize{100, 30};
  const struct {
    const char* name;
    std::vector<TerminalEvent> events;
    // When y asks to quit, z stays undelivered and the refresh still runs, but no second screen is
    // drawn. A quit key such as q differs: the keys before it get both their refresh and their
    // screen.
    char quit_on;  // the key whose on_keypress asks to quit, or 0
    Steps calls;
    int screens;
  } cases[] = {
      {"three keys, one refresh", {x, y, z, q}, 0, {"refresh", "x", "y", "z", "refresh"}, 2},
      {"a scroll key ends the batch and scrolls the refreshed content",
       {x, down, y, q},
       0,
       {"refresh", "x", "refresh", "y", "refresh"},
       4},
      {"a quit key ends the batch, after the refresh and its screen",
       {x, q, y},
       0,
       {"refresh", "x", "refresh"},
       2},
      {"a resize among them is covered by the refresh",
       {x, resize, y, q},
       0,
       {"refresh", "x", "y", "refresh"},
       2},
      {"a mouse event among them is ignored",
       {x, scrivel::MouseEvent{}, y, q},
       0,
       {"refresh", "x", "y", "refresh"},
       2},
      {"a key that asks to quit ends the batch",
       {x, y, z},
       'y',
       {"refresh", "x", "y", "refresh"},
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeTerminal fake;
    fake.events.assign(c.events.begin(), c.events.end());
    Steps calls;
    Pager pager(fake.record());
    pager.on_keypress([&](PagerHandle& h, KeyPress press) {
      // Callbacks of both kinds append to one list, so it shows how they interleave. The key's
      // value becomes a one-character string; the cast loses nothing because the forwarded keys
      // here are plain ASCII letters.
      calls.emplace_back(1, static_cast<char>(press.key.value));
      if (c.quit_on != 0 && press.key.is_character(c.quit_on)) h.quit();
    });
    pager.on_refresh([&](PagerHandle& h) {
      calls.push_back("refresh");
      const std::uint64_t kept = h.scroll_position();
      h.clear_buffer();
      for (int i = 0; i < 100; ++i) h.append("line " + std::to_string(i));
      h.set_scroll_position(kept);
    });
    // False means the run ended by quitting. A run that used up its script without a quit would
    // fail its wait and return true.
    EXPECT_FALSE(pager.run());
    EXPECT_EQ(calls, c.calls);
    EXPECT_EQ(fake.steps, drawn(c.screens));
  }
}

TEST(Run, ARunFromACallbackIsRefusedWithoutAStepOnAnyTerminal) {
  const KeyPress x{Key::character('x')};
  const KeyPress q{Key::character('q')};
  FakeTerminal fake;
  fake.events.assign({x, q});
  FakeTerminal other_fake;
  Pager pager(fake.record());
  std::vector<bool> inner_results;
  pager.on_keypress([&](PagerHandle&, KeyPress) {
    inner_results.push_back(pager.run());
    Pager other(other_fake.record());
    inner_results.push_back(other.run());
  });
  EXPECT_FALSE(pager.run());
  EXPECT_EQ(inner_results, (std::vector<bool>{true, true}));
  EXPECT_EQ(fake.steps, drawn(2));
  EXPECT_TRUE(other_fake.steps.empty());
  // Once the outer run has returned, a run is no longer refused.
  FakeTerminal later;
  later.events.assign({q});
  EXPECT_FALSE(Pager(later.record()).run());
  EXPECT_EQ(later.steps, drawn(1));
}

}  // namespace

namespace {

// A host sees the pattern of the last search and where it matches, and options left off leave
// the keys they would bind to the host.
TEST(RunWithOptions, TheHandleGivesTheSearchPatternAndItsMatches) {
  // Makes one key press per char, so it suits ASCII text only; a multibyte character would be
  // split into several keys.
  const auto typed = [](std::string_view text) {
    std::vector<TerminalEvent> events;
    for (char c : text) events.push_back(KeyPress{Key::character(static_cast<char32_t>(c))});
    return events;
  };
  // The same four keys are played with search on and off, so the option alone accounts for the
  // different outcome. No key quits, so the run ends when the script is used up, and its result is
  // left unchecked.
  for (const bool search : {true, false}) {
    SCOPED_TRACE(search ? "search on" : "search off");
    FakeTerminal fake;
    std::vector<TerminalEvent> events = typed("/ab");
    events.push_back(KeyPress{Key::Enter});
    fake.events.assign(events.begin(), events.end());
    Pager pager(fake.record());
    pager.set_options({.search = search});
    int keypresses = 0;
    pager.on_refresh([](PagerHandle& h) {
      h.clear_buffer();
      // The third line begins with a four-byte bold sequence, so its visible text starts at byte
      // 4.
      for (const char* line : {"x", "ab ab", "\x1b[1mab"}) h.append(line);
    });
    pager.on_keypress([&](PagerHandle&, KeyPress) { ++keypresses; });
    pager.run();
    if (search) {
      EXPECT_EQ(keypresses, 0);
      EXPECT_EQ(pager.handle.search_pattern(), "ab");
      EXPECT_EQ(pager.handle.scroll_position(), 1u);
      // Each match is a line index, a begin byte and an end byte just past the match. The escape
      // sequence counts in the offsets, which is why the last match is 4 to 6 and not 0 to 2.
      EXPECT_EQ(pager.handle.search_matches(0, 3),
                (std::vector<scrivel::SearchMatch>{{1, 0, 2}, {1, 3, 5}, {2, 4, 6}}));
      // The range asked for reaches past the three lines, which is allowed, and the line index
      // still counts from the start of the buffer, not of the range.
      EXPECT_EQ(pager.handle.search_matches(2, 5), (std::vector<scrivel::SearchMatch>{{2, 4, 6}}));
    } else {
      // "/", "a", "b" reach the host; Enter scrolls down as it always did.
      EXPECT_EQ(keypresses, 3);
      EXPECT_EQ(pager.handle.search_pattern(), "");
    }
  }
}

// A host that shows something else clears the search: the next screen marks nothing, and the
// handle has no pattern left to give.
TEST(RunWithOptions, AHostThatClearsTheSearchDrawsNoMoreMarks) {
  FakeTerminal fake;
  std::vector<TerminalEvent> events;
  for (char c : std::string_view("/ab")) events.push_back(KeyPress{Key::character(c)});
  events.push_back(KeyPress{Key::Enter});
  events.push_back(KeyPress{Key::character('x')});
  fake.events.assign(events.begin(), events.end());
  Pager pager(fake.record());
  pager.set_options({.search = true, .position = true});
  pager.on_refresh([](PagerHandle& h) {
    h.clear_buffer();
    for (const char* line : {"x", "ab ab", "ab"}) h.append(line);
  });
  std::string pattern_before;
  pager.on_keypress([&](PagerHandle& h, KeyPress) {
    pattern_before = std::string(h.search_pattern());
    h.clear_search();
  });
  pager.run();
  EXPECT_EQ(pattern_before, "ab");
  // The screen after Enter marks the matches; the one after x, the last, marks none.
  ASSERT_GE(fake.writes.size(), 4u);
  EXPECT_NE(fake.writes[fake.writes.size() - 3].find("\x1b[7m"), std::string::npos);
  EXPECT_EQ(fake.writes[fake.writes.size() - 1].find("\x1b[7m"), std::string::npos)
      << fake.writes.back();
  EXPECT_EQ(pager.handle.search_pattern(), "");
  EXPECT_TRUE(pager.handle.search_matches(0, 3).empty());
}

// A count of matches that takes many slices: each slice writes the bottom row alone, so a costly
// pattern is not matched again against every row on screen for each line of progress.
TEST(RunWithOptions, TheMatchCountGoesOnInTheBottomRowAlone) {
  FakeTerminal fake;
  std::vector<TerminalEvent> events;
  for (char c : std::string_view("/^L1")) events.push_back(KeyPress{Key::character(c)});
  events.push_back(KeyPress{Key::Enter});
  events.push_back(KeyPress{Key::character('=')});
  fake.events.assign(events.begin(), events.end());
  Pager pager(fake.record());
  pager.set_options({.search = true, .position = true});
  // "L1", "L10" to "L19" and so on: 1,111,111 of them match, more than one slice counts.
  pager.on_refresh([](PagerHandle& h) {
    h.clear_buffer();
    for (int i = 0; i < 2000000; ++i) h.append("L" + std::to_string(i));
  });
  pager.run();
  // The screen of =, whole, then a write of the bottom row for each slice.
  const auto screen = std::find_if(fake.writes.rbegin(), fake.writes.rend(),
                                   [](const std::string& w) { return w == "\x1b[2J"; });
  ASSERT_NE(screen, fake.writes.rend());
  const std::vector<std::string> slices(fake.writes.rbegin(), screen - 1);
  ASSERT_GE(slices.size(), 1u);
  const std::string bottom_row = "\x1b[24;1H\x1b[0m\x1b[2K";
  for (const std::string& slice : slices) {
    EXPECT_TRUE(slice.starts_with(bottom_row + "rows 2-25 of 2000000 (0%), match")) << slice;
    EXPECT_EQ(slice.find("\x1b[", bottom_row.size()), std::string::npos) << slice;
  }
  EXPECT_EQ(slices.front(), bottom_row + "rows 2-25 of 2000000 (0%), match 1 of 1111111");
}

}  // namespace
