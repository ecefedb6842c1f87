// SPDX-License-Identifier: MIT
// The key handler: which presses change which setting, and which ask the pager to quit.
#include "key_handler.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "config.hpp"

namespace tinct_scrivel {
namespace {

using scrivel::Key;
using scrivel::KeyPress;
using scrivel::Modifiers;

// Feeds key presses one at a time to a KeyHandler built on a fresh shared config, then reads the
// three flags back from that config, which handler and test both hold. The pager handle is the
// other thing a press can touch: quitting must be requested exactly when the editor flag is set,
// while the buffer and scroll position stay as they were. A second test passes false as the
// handler's second argument and expects e to have no effect.
struct KeyCase {
  const char* name;
  std::vector<KeyPress> presses;
  bool wrap;
  bool full_style;
  bool open_editor;
};

TEST(KeyHandler, ChangesOnlyTheSettingOfItsKey) {
  const auto chr = [](char32_t c, Modifiers m = Modifiers::None) {
    return KeyPress{Key::character(c), m};
  };
  const KeyCase cases[] = {
      {"nothing pressed", {}, true, true, false},
      {"n inverts full_style", {chr('n')}, true, false, false},
      {"n twice inverts it back", {chr('n'), chr('n')}, true, true, false},
      {"w inverts wrap", {chr('w')}, false, true, false},
      {"w three times", {chr('w'), chr('w'), chr('w')}, false, true, false},
      {"e asks for the editor", {chr('e')}, true, true, true},
      {"e twice still asks", {chr('e'), chr('e')}, true, true, true},
      {"modifiers are ignored",
       {chr('n', Modifiers::Control), chr('w', Modifiers::Alt | Modifiers::Shift)},
       false,
       false,
       false},
      {"upper case does nothing", {chr('E'), chr('N'), chr('W')}, true, true, false},
      {"other characters do nothing", {chr('x'), chr(U'\u00e9'), chr(' ')}, true, true, false},
      {"named and function keys do nothing",
       {{Key::Enter}, {Key::Esc}, {Key::function('n')}, {Key::Null}},
       true,
       true,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const SharedConfig config = make_shared_config();
    const KeyHandler handler{config};
    scrivel::PagerHandle handle;
    // The row and the position 7 are in place before the first press, so a handler that cleared
    // the page or moved the view would fail the last two checks.
    handle.append("content");
    handle.set_scroll_position(7);
    for (const auto& press : c.presses) handler(handle, press);
    EXPECT_EQ(config->flags.wrap, c.wrap);
    EXPECT_EQ(config->flags.full_style, c.full_style);
    EXPECT_EQ(config->flags.open_editor, c.open_editor);
    // The table has no column for quitting because e must do both at once: a flag set without a
    // quit, or a quit without the flag, fails here.
    EXPECT_EQ(handle.quit_requested, c.open_editor);
    EXPECT_EQ(std::vector<std::string>(handle.buffer.begin(), handle.buffer.end()),
              std::vector<std::string>{"content"});
    EXPECT_EQ(handle.scroll_position(), 7u);
  }
}

// Standard input has no file to edit: e asks for nothing and quits nothing; n and w still act.
TEST(KeyHandler, WithoutAFileToEditLeavesEAlone) {
  const SharedConfig config = make_shared_config();
  const KeyHandler handler{config, false};
  scrivel::PagerHandle handle;
  // e comes first, so n and w also show that an ignored e does not stop the presses after it.
  for (const char32_t c : {U'e', U'n', U'w'}) handler(handle, KeyPress{Key::character(c)});
  EXPECT_FALSE(config->flags.open_editor);
  EXPECT_FALSE(handle.quit_requested);
  EXPECT_FALSE(config->flags.full_style);
  EXPECT_FALSE(config->flags.wrap);
}

}  // namespace
}  // namespace tinct_scrivel
