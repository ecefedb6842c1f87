// SPDX-License-Identifier: MIT
#include "key_table.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace {

using scrivel::Action;
using scrivel::Key;
using scrivel::KeyPress;
using scrivel::Modifiers;

// Pins down which action a key press gives in the pager and what the key help says about it.
// Presses go through page_action, first with default options and then with keys the host takes or
// unbinds; options of the same kind go through key_list, whose rows are compared in order. The
// last test walks the raw page and prompt tables and checks that rows sharing a description stand
// next to each other, so that they form one entry.
TEST(PageKeys, MapKeyPressesToThePagersActions) {
  const Modifiers ctrl = Modifiers::Control;
  // The key's kind counts as well as its value: function key 113 holds the same number as 'q'
  // (ASCII 113) yet is forwarded instead of quitting. Modifiers count unevenly: Shift+Down and
  // Alt+q act as the plain keys do, while Control turns c from Forward into Interrupt, with or
  // without Alt, but not a capital C.
  const struct {
    const char* name;
    KeyPress press;
    Action action;
  } cases[] = {
      {"Enter", {Key::Enter}, Action::LineDown},
      {"Down", {Key::Down}, Action::LineDown},
      {"j", {Key::character('j')}, Action::LineDown},
      {"Control+j (a line feed)", {Key::character('j'), ctrl}, Action::LineDown},
      {"Shift+Down", {Key::Down, Modifiers::Shift}, Action::LineDown},
      {"Up", {Key::Up}, Action::LineUp},
      {"k", {Key::character('k')}, Action::LineUp},
      {"Home", {Key::Home}, Action::Top},
      {"End", {Key::End}, Action::Bottom},
      {"PageUp", {Key::PageUp}, Action::PageUp},
      {"PageDown", {Key::PageDown}, Action::PageDown},
      {"q", {Key::character('q')}, Action::Quit},
      {"Alt+q", {Key::character('q'), Modifiers::Alt}, Action::Quit},
      {"Shift+Q", {Key::character('Q'), Modifiers::Shift}, Action::Quit},
      {"Esc", {Key::Esc}, Action::Quit},
      {"Control+c", {Key::character('c'), ctrl}, Action::Interrupt},
      {"Control+Alt+c", {Key::character('c'), ctrl | Modifiers::Alt}, Action::Interrupt},
      {"c", {Key::character('c')}, Action::Forward},
      {"C", {Key::character('C'), Modifiers::Shift}, Action::Forward},
      {"Control+C", {Key::character('C'), Modifiers::Shift | ctrl}, Action::Forward},
      {"J", {Key::character('J'), Modifiers::Shift}, Action::Forward},
      {"K", {Key::character('K'), Modifiers::Shift}, Action::Forward},
      {"Left", {Key::Left}, Action::Forward},
      {"Right", {Key::Right}, Action::Forward},
      {"Backspace", {Key::Backspace}, Action::Forward},
      {"Tab", {Key::Tab}, Action::Forward},
      {"Delete", {Key::Delete}, Action::Forward},
      {"Insert", {Key::Insert}, Action::Forward},
      {"F1", {Key::function(1)}, Action::Forward},
      {"F113 has value 'q' but is no character", {Key::function('q')}, Action::Forward},
      {"Null", {Key::Null}, Action::Forward},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(scrivel::page_action(c.press, {}), c.action);
  }
}

}  // namespace

namespace {

using scrivel::KeyHelp;
using scrivel::PagerOptions;

TEST(PageKeys, AHostTakesOrUnbindsAKeyWithItsModifiersButNeverControlC) {
  const Modifiers ctrl = Modifiers::Control;
  // A taken key is forwarded to the host, an unbound one is ignored. An entry stands for its own
  // modifiers, except that 'G' named without Shift also covers G pressed with Shift. Both lists
  // name a form of Control+c to show that neither overrides Interrupt.
  const PagerOptions options{
      .page_keys = true,
      .taken_keys = {{Key::Enter},
                     {Key::character('q')},
                     {Key::character('G')},
                     {Key::character('c'), ctrl},
                     {Key::character('x')}},
      .unbound_keys = {{Key::character('j')}, {Key::character('c'), ctrl | Modifiers::Alt}},
  };
  // A press that differs from an entry by Alt or Control falls back to the pager's binding: with
  // plain j unbound, Control+j still gives LineDown.
  const struct {
    const char* name;
    KeyPress press;
    Action action;
  } cases[] = {
      {"Enter, taken", {Key::Enter}, Action::Forward},
      {"Alt+Enter, not named", {Key::Enter, Modifiers::Alt}, Action::LineDown},
      {"q, taken", {Key::character('q')}, Action::Forward},
      {"Alt+q, not named", {Key::character('q'), Modifiers::Alt}, Action::Quit},
      {"G, which carries Shift", {Key::character('G'), Modifiers::Shift}, Action::Forward},
      {"x, which the pager does not bind", {Key::character('x')}, Action::Forward},
      {"j, unbound", {Key::character('j')}, Action::Ignore},
      {"Control+j, not named", {Key::character('j'), ctrl}, Action::LineDown},
      {"Control+c, neither taken", {Key::character('c'), ctrl}, Action::Interrupt},
      {"nor unbound", {Key::character('c'), ctrl | Modifiers::Alt}, Action::Interrupt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(scrivel::page_action(c.press, options), c.action);
  }
}

// Turns the help rows into plain pairs, so that one EXPECT_EQ compares names, descriptions and
// order together.
std::vector<std::pair<std::string, std::string>> entries(const PagerOptions& options) {
  std::vector<std::pair<std::string, std::string>> found;
  for (const KeyHelp& entry : scrivel::key_list(options))
    found.emplace_back(entry.keys, entry.action);
  return found;
}

TEST(KeyListEntries, AreTheListedRowsOfThePageTableThenTheHosts) {
  using Entries = std::vector<std::pair<std::string, std::string>>;
  // Without search set, no search or match keys are listed; the second call turns it on and gains
  // three entries. Unbinding j there leaves Ctrl-J in the list, because the entry names j without
  // Control.
  EXPECT_EQ(entries({}), (Entries{{"Down, j, Enter, Ctrl-J", "down one line"},
                                  {"Up, k", "up one line"},
                                  {"PageDown", "down one page"},
                                  {"PageUp", "up one page"},
                                  {"Home", "the top"},
                                  {"End", "the last page"},
                                  {"q, Q, Esc, Ctrl-C", "quit"}}));
  // A key the host chose is named as the user types it; one the host takes leaves the list
  // for the host's entry, one unbound leaves it, and Control+C stays.
  EXPECT_EQ(entries({.search = true,
                     .next_match_key = Key::character(' '),
                     .host_keys = {{"Enter", "open the commit"}},
                     .taken_keys = {{Key::Enter}, {Key::character('c'), Modifiers::Control}},
                     .unbound_keys = {{Key::character('j')}, {Key::Esc}}}),
            (Entries{{"Down, Ctrl-J", "down one line"},
                     {"Up, k", "up one line"},
                     {"PageDown", "down one page"},
                     {"PageUp", "up one page"},
                     {"Home", "the top"},
                     {"End", "the last page"},
                     {"/", "search forward"},
                     {"?", "search backward"},
                     {"Space", "next match"},
                     {"q, Q, Ctrl-C", "quit"},
                     {"Enter", "open the commit"}}));
}

// Every row of a table names its key, and the rows of one entry come together: a description
// never comes back after another, which would make two entries of it.
TEST(KeyTables, NameEveryKeyAndKeepTheRowsOfAnEntryTogether) {
  for (const auto table : {scrivel::page_keys(), scrivel::prompt_keys()}) {
    // Starts afresh for each table, so the page and prompt tables may share a description.
    std::vector<std::string_view> seen;
    for (const scrivel::KeyRow& row : table) {
      SCOPED_TRACE(row.description);
      // The host picks these two keys through its options, so the table cannot know their names
      // and must leave them empty.
      const bool chosen = row.option == scrivel::Option::NextMatchKey ||
                          row.option == scrivel::Option::PreviousMatchKey;
      EXPECT_EQ(row.name.empty(), chosen);
      EXPECT_FALSE(row.description.empty());
      if (!seen.empty() && seen.back() == row.description) continue;
      // For descriptions A, A, B, A the second A is skipped above, but the last one finds an A
      // already in seen and fails.
      EXPECT_EQ(std::ranges::count(seen, row.description), 0);
      seen.push_back(row.description);
    }
  }
}

}  // namespace
