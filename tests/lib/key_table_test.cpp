// SPDX-License-Identifier: MIT
#include "key_table.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using scrivel::Action;
using scrivel::Key;
using scrivel::KeyPress;
using scrivel::Modifiers;

TEST(PageKeys, MapKeyPressesToThePagersActions) {
  const Modifiers ctrl = Modifiers::Control;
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
      {"Control+c", {Key::character('c'), ctrl}, Action::Quit},
      {"Control+Alt+c", {Key::character('c'), ctrl | Modifiers::Alt}, Action::Quit},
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
