// SPDX-License-Identifier: MIT
// The key tables of the page, the search prompt and the key list page, and their lookups.
#include "key_table.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <ranges>

#include "utf8.hpp"

namespace scrivel {
namespace {

// Turns a key press into an action by searching constant tables of rows, each pairing a pattern of
// key and modifiers with an action and the option that turns it on. `action_in` picks the lookup
// for the current mode; the page, prompt and key list lookups all go through `table_action`, then
// add their own rule for a press that no row answers. Only the page's lookup heeds the keys the
// host has taken or unbound. `listed` uses the same option, key and host checks, so the key list
// is drawn from the rows the page's lookup reads. Nothing here keeps state: each answer depends on
// the press and the options passed in.
constexpr Modifiers kControlOrAlt = Modifiers::Control | Modifiers::Alt;

// No modifier is required and Shift, Control and Alt are all allowed, so `any(U'k')` answers k,
// Ctrl-K and Alt-K alike.
constexpr KeyPattern any(Key key) {
  return {key, Modifiers::None, kAnyModifiers};
}
constexpr KeyPattern any(char32_t c) {
  return any(Key::character(c));
}
// Neither Control nor Alt; Shift may be held, as it is with every capital letter.
constexpr KeyPattern plain(char32_t c) {
  return {Key::character(c), Modifiers::None, Modifiers::Shift};
}
// Alt is neither required nor allowed, so Ctrl-Alt-F does not match `control(U'f')`. The letter is
// given in lower case because the decoder reports control bytes that way: 0x06 + 0x60 is 0x66,
// "f".
constexpr KeyPattern control(char32_t c) {
  return {Key::character(c), Modifiers::Control, Modifiers::Shift};
}
constexpr KeyPattern alt(char32_t c) {
  return {Key::character(c), Modifiers::Alt, Modifiers::Shift};
}
// With Control, whatever else is held.
constexpr KeyPattern with_control(char32_t c) {
  return {Key::character(c), Modifiers::Control, kAnyModifiers};
}
// Any digit, as a plain character.
constexpr KeyPattern digits() {
  // The key is the low end of the range and the last field, `through`, the high end, so one row
  // answers all ten digits.
  return {Key::character(U'0'), Modifiers::None, Modifiers::Shift, U'9'};
}
// A key the host chooses, held without Control or Alt; the key itself comes from the options.
constexpr KeyPattern chosen() {
  // The null key only fills the place until `key_of` supplies the real one. It must not be matched
  // as it stands, because it is a key in its own right: the decoder yields it for a zero byte, and
  // `key_name` calls it "Ctrl-Space".
  return {Key::Null, Modifiers::None, Modifiers::Shift};
}

using A = Action;
using O = Option;

// Among rows of equal rank the first match wins, so a wide `any` row answers before a narrower one
// for the same key further down. `any(U'j')` already answers Ctrl-J, for example; the Ctrl-J row
// has the same action and gives the key list that name to show. A new row with a different action
// has to come before any wider row of its rank.
constexpr KeyRow kPageKeys[] = {
    // Their modifiers are not looked at: Ctrl-J is j with Control, which is how a line feed
    // arrives in raw mode.
    {any(Key::Down), A::LineDown, O::Always, "Down", "down one line"},
    {any(U'j'), A::LineDown, O::Always, "j", "down one line"},
    {any(Key::Enter), A::LineDown, O::Always, "Enter", "down one line"},
    {with_control(U'j'), A::LineDown, O::Always, "Ctrl-J", "down one line"},
    {control(U'e'), A::LineDown, O::LineKeys, "Ctrl-E", "down one line"},
    {control(U'n'), A::LineDown, O::LineKeys, "Ctrl-N", "down one line"},
    {any(Key::Up), A::LineUp, O::Always, "Up", "up one line"},
    {any(U'k'), A::LineUp, O::Always, "k", "up one line"},
    {plain(U'y'), A::LineUp, O::LineKeys, "y", "up one line"},
    {control(U'y'), A::LineUp, O::LineKeys, "Ctrl-Y", "up one line"},
    {control(U'p'), A::LineUp, O::LineKeys, "Ctrl-P", "up one line"},
    {any(Key::PageDown), A::PageDown, O::Always, "PageDown", "down one page"},
    {plain(U' '), A::PageDown, O::PageKeys, "Space", "down one page"},
    {plain(U'f'), A::PageDown, O::PageKeys, "f", "down one page"},
    {control(U'f'), A::PageDown, O::PageKeys, "Ctrl-F", "down one page"},
    {control(U'v'), A::PageDown, O::PageKeys, "Ctrl-V", "down one page"},
    {any(Key::PageUp), A::PageUp, O::Always, "PageUp", "up one page"},
    {plain(U'b'), A::PageUp, O::PageKeys, "b", "up one page"},
    {control(U'b'), A::PageUp, O::PageKeys, "Ctrl-B", "up one page"},
    // As in Emacs.
    {alt(U'v'), A::PageUp, O::PageKeys, "Alt-V", "up one page"},
    {plain(U'd'), A::HalfPageDown, O::PageKeys, "d", "down half a page"},
    {control(U'd'), A::HalfPageDown, O::PageKeys, "Ctrl-D", "down half a page"},
    {plain(U'u'), A::HalfPageUp, O::PageKeys, "u", "up half a page"},
    {control(U'u'), A::HalfPageUp, O::PageKeys, "Ctrl-U", "up half a page"},
    {any(Key::Home), A::Top, O::Always, "Home", "the top"},
    {plain(U'g'), A::Top, O::PageKeys, "g", "the top"},
    {plain(U'<'), A::Top, O::PageKeys, "<", "the top"},
    {any(Key::End), A::Bottom, O::Always, "End", "the last page"},
    {plain(U'G'), A::Bottom, O::PageKeys, "G", "the last page"},
    {plain(U'>'), A::Bottom, O::PageKeys, ">", "the last page"},
    {plain(U'F'), A::Follow, O::Follow, "F", "follow the end as lines arrive"},
    {any(Key::Right), A::ColumnsRight, O::SidewaysScrolling, "Right", "half a width sideways"},
    {any(Key::Left), A::ColumnsLeft, O::SidewaysScrolling, "Left", "half a width sideways"},
    {plain(U'/'), A::SearchForward, O::Search, "/", "search forward"},
    {plain(U'?'), A::SearchBackward, O::Search, "?", "search backward"},
    {chosen(), A::NextMatch, O::NextMatchKey, "", "next match"},
    {chosen(), A::PreviousMatch, O::PreviousMatchKey, "", "previous match"},
    {plain(U'='), A::Position, O::Position, "=", "where the page is"},
    {control(U'g'), A::Position, O::Position, "Ctrl-G", "where the page is"},
    {plain(U'h'), A::KeyList, O::Help, "h", "this list of keys"},
    {any(Key::function(1)), A::KeyList, O::Help, "F1", "this list of keys"},
    {control(U'l'), A::Redraw, O::PageKeys, "Ctrl-L", "draw the screen again"},
    {control(U'z'), A::Suspend, O::PageKeys, "Ctrl-Z", "suspend"},
    {digits(), A::CountDigit, O::Counts, "0-9", "a count for the key after it"},
    // Raw mode turns the interrupt key off, so Ctrl-C arrives as a key and must still quit;
    // while input comes or the view follows it, it stops that first.
    {any(U'q'), A::Quit, O::Always, "q", "quit"},
    {any(U'Q'), A::Quit, O::Always, "Q", "quit"},
    {any(Key::Esc), A::Quit, O::Always, "Esc", "quit"},
    {with_control(U'c'), A::Interrupt, O::Always, "Ctrl-C", "quit"},
};

// Any other key is typed when it is a character a pattern can hold, and dropped otherwise.
constexpr KeyRow kPromptKeys[] = {
    {any(Key::Enter), A::Confirm, O::Always, "Enter",
     "search; with no pattern, the last one again"},
    {any(Key::Esc), A::Cancel, O::Always, "Esc", "cancel; with no pattern, the marks go too"},
    {with_control(U'c'), A::Cancel, O::Always, "Ctrl-C", "cancel"},
    {any(Key::Backspace), A::DeleteBefore, O::Always, "Backspace",
     "delete the character before the cursor"},
    {with_control(U'h'), A::DeleteBefore, O::Always, "Ctrl-H",
     "delete the character before the cursor"},
    {any(Key::Delete), A::DeleteUnder, O::Always, "Delete",
     "delete the character under the cursor"},
    {with_control(U'u'), A::ClearPattern, O::Always, "Ctrl-U", "clear the pattern"},
    {any(Key::Left), A::CursorLeft, O::Always, "Left", "move the cursor left"},
    {any(Key::Right), A::CursorRight, O::Always, "Right", "move the cursor right"},
    {any(Key::Home), A::CursorStart, O::Always, "Home", "move the cursor to the start"},
    {with_control(U'a'), A::CursorStart, O::Always, "Ctrl-A", "move the cursor to the start"},
    {any(Key::End), A::CursorEnd, O::Always, "End", "move the cursor to the end"},
    {with_control(U'e'), A::CursorEnd, O::Always, "Ctrl-E", "move the cursor to the end"},
    {any(Key::Tab), A::Type, O::Always, "Tab", "type a tab"},
    {control(U'z'), A::Suspend, O::PageKeys, "Ctrl-Z", "suspend"},
};

// `key_list_page_action` keeps only these results of the page's table. An action added to the page
// closes the key list unless it is added here too.
constexpr Action kKeyListPageActions[] = {
    A::LineDown,   A::LineUp, A::PageDown, A::PageUp,  A::HalfPageDown,
    A::HalfPageUp, A::Top,    A::Bottom,   A::Suspend,
};

// A key an option turns on comes before a key the host chose, and both before the always-on
// keys: a chosen key can take an always-on one but never hide an option's.
int rank(const KeyRow& row) {
  // The ranks are the pass numbers of `table_action`, lowest first. A new rank needs another pass
  // there, or its rows are never found.
  switch (row.option) {
    case Option::Always:
      return 2;
    case Option::NextMatchKey:
    case Option::PreviousMatchKey:
      return 1;
    default:
      return 0;
  }
}

std::optional<Action> table_action(std::span<const KeyRow> table, KeyPress press,
                                   const PagerOptions& options) {
  // One pass over the table for each rank, so rank outweighs row order. If the host chose "q" for
  // the next match, pass 1 returns NextMatch before pass 2 reaches the Quit row. If it chose "f"
  // while the page keys are on, pass 0 has already returned PageDown.
  for (int pass = 0; pass < 3; ++pass) {
    for (const KeyRow& row : table) {
      if (rank(row) != pass || !turned_on(row.option, options)) continue;
      const auto key = key_of(row, options);
      if (!key) continue;
      // The pattern is copied because the table is constant and shared; only the key is replaced,
      // and the row's modifiers still apply. A chosen "j" therefore takes j but not Ctrl-J, which
      // its pattern refuses and the always-on row answers.
      KeyPattern pattern = row.pattern;
      pattern.key = *key;
      if (pattern.matches(press)) return row.action;
    }
  }
  return std::nullopt;
}

// Whether `named` names `press`: the same key and modifiers, Shift not counted for a character.
bool names(KeyPress named, KeyPress press) {
  // For a character, Shift is left out because the decoder sets it on A to Z: a host that names
  // "G" without modifiers still gets the press, which carries Shift. For other keys it counts, so
  // naming F1 does not name Shift-F1. Control and Alt count for both, so naming "x" leaves Alt-X
  // alone.
  if (named.key != press.key) return false;
  const Modifiers counted = named.key.code == Key::Code::Char ? kControlOrAlt : kAnyModifiers;
  return (named.modifiers & counted) == (press.modifiers & counted);
}

bool named_in(std::span<const KeyPress> keys, KeyPress press) {
  return std::ranges::any_of(keys, [&](KeyPress named) { return names(named, press); });
}

// Control+C, with whatever else: the way out that a host can neither take nor unbind.
bool is_way_out(KeyPress press) {
  return press.key.is_character(U'c') && contains(press.modifiers, Modifiers::Control);
}

}  // namespace

bool KeyPattern::matches(KeyPress press) const {
  const auto held = static_cast<std::uint8_t>(press.modifiers);
  const auto needed = static_cast<std::uint8_t>(required);
  const auto possible = static_cast<std::uint8_t>(required | allowed);
  // With a range, the kind of key is checked before its value, since a function key keeps its
  // number in the same field and could fall between the two characters. The digits row takes "5"
  // because 0x35 lies within 0x30 to 0x39.
  const bool key_matches =
      through == 0 ? press.key == key
                   : press.key.code == Key::Code::Char && press.key.value >= key.value &&
                         press.key.value <= through;
  // Two tests on the bits: everything required is held, and nothing is held beyond required and
  // allowed. Ctrl-Alt-F against `control(U'f')` passes the first but fails the second, as Alt is
  // left over. Shift with "G" against `plain(U'G')` passes both.
  return key_matches && (held & needed) == needed && (held & ~possible) == 0;
}

std::span<const KeyRow> page_keys() {
  // The tables are constants with static storage, so a caller may keep the span for the life of
  // the program.
  return kPageKeys;
}
std::span<const KeyRow> prompt_keys() {
  return kPromptKeys;
}
std::span<const Action> key_list_page_actions() {
  return kKeyListPageActions;
}

bool turned_on(Option option, const PagerOptions& options) {
  switch (option) {
    case Option::Always:
      return true;
    case Option::PageKeys:
      return options.page_keys;
    case Option::SidewaysScrolling:
      return options.sideways_scrolling;
    case Option::Search:
      return options.search;
    case Option::NextMatchKey:
      // A chosen key counts only while search is on. With search off its row is skipped, and the
      // same key falls to an always-on row or, on the page, to the host.
      return options.search && options.next_match_key.has_value();
    case Option::PreviousMatchKey:
      return options.search && options.previous_match_key.has_value();
    case Option::Position:
      return options.position;
    case Option::Help:
      return options.help;
    case Option::LineKeys:
      return options.line_keys;
    case Option::Counts:
      return options.counts;
    case Option::Follow:
      return options.follow;
  }
  return false;
}

std::optional<Key> key_of(const KeyRow& row, const PagerOptions& options) {
  switch (row.option) {
    case Option::NextMatchKey:
      // Empty when the host chose no key, so a caller must test the result or, as `key_list` does,
      // call `listed` first, which is false for such a row.
      return options.next_match_key;
    case Option::PreviousMatchKey:
      return options.previous_match_key;
    default:
      return row.pattern.key;
  }
}

std::string key_name(Key key) {
  switch (key.code) {
    case Key::Code::Char: {
      const std::string name = utf8_of(key.value);
      // A space would be invisible in the list, so it is spelled out.
      return name == " " ? "Space" : name;
    }
    case Key::Code::Function:
      return fmt::format("F{}", static_cast<unsigned>(key.value));
    case Key::Code::Backspace:
      return "Backspace";
    case Key::Code::Enter:
      return "Enter";
    case Key::Code::Left:
      return "Left";
    case Key::Code::Right:
      return "Right";
    case Key::Code::Up:
      return "Up";
    case Key::Code::Down:
      return "Down";
    case Key::Code::Home:
      return "Home";
    case Key::Code::End:
      return "End";
    case Key::Code::PageUp:
      return "PageUp";
    case Key::Code::PageDown:
      return "PageDown";
    case Key::Code::Tab:
      return "Tab";
    case Key::Code::BackTab:
      return "Shift-Tab";
    case Key::Code::Delete:
      return "Delete";
    case Key::Code::Insert:
      return "Insert";
    case Key::Code::Null:
      return "Ctrl-Space";
    case Key::Code::Esc:
      return "Esc";
  }
  return "?";
}

Action page_action(KeyPress press, const PagerOptions& options) {
  if (!is_way_out(press)) {
    // The taken keys are looked at first, so a key in both lists goes to the host. Both come
    // before the table, which lets the host override even an always-on key such as "q".
    if (named_in(options.taken_keys, press)) return Action::Forward;
    if (named_in(options.unbound_keys, press)) return Action::Ignore;
  }
  // A press no row answers is the host's, including one whose row is turned off.
  return table_action(kPageKeys, press, options).value_or(Action::Forward);
}

Action prompt_action(KeyPress press, const PagerOptions& options) {
  // The host's taken and unbound keys are not consulted, so a letter the host took on the page can
  // still be typed into a pattern.
  return table_action(kPromptKeys, press, options).value_or(Action::Type);
}

Action key_list_page_action(KeyPress press, const PagerOptions& options) {
  // The page's table is searched in full and the result filtered afterwards, so a key means here
  // what it means on the page or closes the list. "q" and Ctrl-C give Quit and Interrupt, which
  // are not kept, and so close the list instead of ending the pager. A scroll key the host chose
  // for the next match closes it too.
  const auto action = table_action(kPageKeys, press, options);
  if (action && std::ranges::find(kKeyListPageActions, *action) != std::end(kKeyListPageActions)) {
    return *action;
  }
  return Action::CloseKeyList;
}

Action action_in(Mode mode, KeyPress press, const PagerOptions& options) {
  switch (mode) {
    case Mode::Page:
      return page_action(press, options);
    case Mode::Prompt:
      return prompt_action(press, options);
    case Mode::KeyList:
      return key_list_page_action(press, options);
  }
  return Action::Ignore;
}

bool listed(const KeyRow& row, const PagerOptions& options) {
  if (!turned_on(row.option, options)) return false;
  const auto key = key_of(row, options);
  if (!key) return false;
  // The row is tested as the press it is named for: its key with the required modifiers alone.
  // Taking Ctrl-J hides the "Ctrl-J" row but leaves "j" listed.
  const KeyPress named{*key, row.pattern.required};
  // Ctrl-C stays listed even when the host names it, because `page_action` skips the host's lists
  // for it as well.
  if (is_way_out(named)) return true;
  return !named_in(options.taken_keys, named) && !named_in(options.unbound_keys, named);
}

}  // namespace scrivel
