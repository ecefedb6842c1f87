// SPDX-License-Identifier: MIT
// A run over a fake terminal with the options of this file's tests: the place of the top kept
// across refills that lay the host's lines out anew, counts before the keys, and less's other
// line keys.
#include <gtest/gtest.h>

#include <cstdint>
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
using scrivel::PagerOptions;
using scrivel::Place;
using scrivel::TerminalEvent;
using scrivel::testing::FakeTerminal;

std::vector<TerminalEvent> typed(std::string_view keys) {
  std::vector<TerminalEvent> events;
  for (char c : keys) events.push_back(KeyPress{Key::character(static_cast<char32_t>(c))});
  return events;
}

// A host like the viewer: line i holds i % 7 * 9 + 1 characters, each its line's letter, laid
// out `width` of them to a row after a gutter of 4 columns; `w` switches between 10 and 25, `s`
// keeps only 5 lines, `o` shows nothing, `r` the whole again. It sets the scroll position to 0
// on every refill, as a host that kept nothing would.
struct LayingOutHost {
  std::size_t width = 10;
  int lines = 300;
  std::vector<int> keys;  // what reached on_keypress

  static std::string text_of(int line) {
    return std::string(static_cast<std::size_t>(line % 7 * 9 + 1),
                       static_cast<char>('a' + line % 26));
  }

  void fill(PagerHandle& h) const {
    h.clear_buffer();
    for (int l = 0; l < lines; ++l) {
      const std::string text = text_of(l);
      for (std::size_t at = 0; at < text.size(); at += width) {
        const std::string row = (at == 0 ? "### " : "    ") + text.substr(at, width);
        if (at == 0) {
          h.append_line(row, 4);
        } else {
          h.append_continuation(row, 4);
        }
      }
    }
  }

  void key(KeyPress press) {
    keys.push_back(static_cast<int>(press.key.value));
    if (press.key.is_character('w')) width = width == 10 ? 25 : 10;
    if (press.key.is_character('s')) lines = 5;
    if (press.key.is_character('o')) lines = 0;
    if (press.key.is_character('r')) lines = 300;
  }
};

struct Ran {
  PagerHandle handle;
  std::vector<int> keys;
  std::vector<Place> places;  // the top's place after each key the host was handed
};

Ran run(const std::vector<TerminalEvent>& events, PagerOptions options, std::uint16_t rows = 24) {
  FakeTerminal fake;
  fake.rows = rows;
  fake.events.assign(events.begin(), events.end());
  fake.events.push_back(KeyPress{Key::character('q')});
  LayingOutHost host;
  Pager pager(fake.record());
  pager.set_options(std::move(options));
  std::vector<Place> places;
  pager.on_refresh([&](PagerHandle& h) { host.fill(h); });
  pager.on_keypress([&](PagerHandle& h, KeyPress press) {
    places.push_back(h.top_place());
    host.key(press);
  });
  pager.run();
  return {std::move(pager.handle), host.keys, places};
}

TEST(KeepPlace, PutsTheSameCharacterOfTheSameLineBackOnTop) {
  const PagerOptions keep{.page_keys = true, .keep_place = true};
  // The first key down lands inside a wrapped line, the second on a line's first row.
  for (const char* down : {"jjjjj", "   ", "jjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjjj"}) {
    SCOPED_TRACE(down);
    std::vector<TerminalEvent> events = typed(down);
    const auto before = run(events, keep).handle.top_place();
    for (const char* then : {"w", "ww", "www"}) {
      SCOPED_TRACE(then);
      auto more = events;
      for (const auto& e : typed(then)) more.push_back(e);
      more.push_back(scrivel::Resize{100, 30});
      const Ran after = run(more, keep);
      const Place place = after.handle.top_place();
      EXPECT_EQ(place.line, before.line);
      // The row on top holds the character: it begins at or before it, within one row's text.
      EXPECT_LE(place.offset, before.offset);
      EXPECT_LT(before.offset - place.offset, 25u);
      // Back to the first layout, back to the very row.
      if (std::string_view(then).size() % 2 == 0) {
        EXPECT_EQ(place, before);
      }
    }
  }
}

TEST(KeepPlace, APlacePastTheEndComesBackToTheLastPageAndNoContentKeepsIt) {
  const PagerOptions keep{.page_keys = true, .keep_place = true};
  // 6 rows; 5 lines of 1, 10, 19, 28 and 37 characters make 1 + 1 + 2 + 3 + 4 rows, or with
  // w 1 + 1 + 1 + 2 + 2.
  EXPECT_EQ(run(typed("Gs"), keep, 6).handle.scroll_position(), 5u);
  EXPECT_EQ(run(typed("Gsw"), keep, 6).handle.scroll_position(), 1u);
  EXPECT_EQ(run(typed("Gs"), {.page_keys = true}, 6).handle.scroll_position(), 0u);
  // A refresh with nothing to show in between (the j after o ends the batch of keys, so o has
  // a refresh of its own): the place is kept for the refresh that brings lines again.
  const Ran gone = run(typed("    ojr"), keep);
  ASSERT_EQ(gone.places.size(), 2u);
  EXPECT_EQ(gone.places[1], Place{});
  EXPECT_EQ(gone.handle.top_place(), gone.places[0]);
  EXPECT_NE(gone.handle.top_place(), Place{});
}

TEST(KeepPlace, OffLeavesThePositionToTheHost) {
  const Ran ran = run(typed("   w"), {.page_keys = true});
  EXPECT_EQ(ran.handle.scroll_position(), 0u);
}

TEST(Counts, GoBeforeAKeyAndNeverReachTheHost) {
  const PagerOptions counts{
      .page_keys = true, .search = true, .next_match_key = Key::character('n'), .counts = true};
  const auto esc = KeyPress{Key::Esc};
  const struct {
    const char* name;
    std::vector<TerminalEvent> events;
    std::uint64_t row;
    std::vector<int> keys = {};
  } cases[] = {
      {"10j: ten rows down", typed("10j"), 10},
      {"3 Space: three rows, not three pages", typed("3 "), 3},
      {"then 2k", typed("3 2k"), 1},
      {"50g: line 50, its first row", typed("50g"), 154},
      {"a count too large to hold stays at the largest", typed("99999999999999999999999g"), 916},
      {"0 is no count: g goes to the top", typed("jjj0g"), 0},
      {"Esc drops the count and does not quit",
       {KeyPress{Key::character('4')}, esc, KeyPress{Key::character('j')}},
       1},
      {"another key drops it and does what it does", typed("4xj"), 1, {'x'}},
      {"5d: five rows, and from then on d goes five", typed("5dd"), 10},
      {"u goes the amount d was given", typed("9du"), 0},
      {"3n: the third matching line on", typed("/bb\r3n"), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<TerminalEvent> events = c.events;
    // Enter typed into the search prompt arrives as the Enter key.
    for (auto& e : events) {
      if (const auto* press = std::get_if<KeyPress>(&e); press && press->key.is_character('\r')) {
        e = KeyPress{Key::Enter};
      }
    }
    const Ran ran = run(events, counts);
    if (std::string_view(c.name).starts_with("3n")) {
      // Lines 1, 27, 53, 79 hold b: the search goes to line 1, 3n to line 79.
      EXPECT_EQ(ran.handle.top_place().line, 79u);
    } else {
      EXPECT_EQ(ran.handle.scroll_position(), c.row);
    }
    EXPECT_EQ(ran.keys, c.keys);
  }
  // Without counts the digits are the host's.
  const Ran off = run(typed("12j"), {.page_keys = true});
  EXPECT_EQ(off.keys, (std::vector<int>{'1', '2'}));
  EXPECT_EQ(off.handle.scroll_position(), 1u);
}

TEST(LineKeys, MoveOneLineWhenOnAndReachTheHostWhenOff) {
  const Modifiers ctrl = Modifiers::Control;
  const std::vector<TerminalEvent> events = {
      KeyPress{Key::character('e'), ctrl}, KeyPress{Key::character('e'), ctrl},
      KeyPress{Key::character('n'), ctrl}, KeyPress{Key::character('y')},
      KeyPress{Key::character('y'), ctrl}, KeyPress{Key::character('e'), ctrl},
      KeyPress{Key::character('p'), ctrl}};
  EXPECT_EQ(run(events, {.line_keys = true}).handle.scroll_position(), 1u);
  const Ran on = run({events.begin(), events.begin() + 3}, {.line_keys = true});
  EXPECT_EQ(on.handle.scroll_position(), 3u);
  EXPECT_TRUE(on.keys.empty());
  const Ran off = run(events, {});
  EXPECT_EQ(off.keys.size(), events.size());
  EXPECT_EQ(off.handle.scroll_position(), 0u);
}

}  // namespace
