// SPDX-License-Identifier: MIT
// What each action does: one switch over the actions of the page, the prompt and the key list.
#include "actions.hpp"

#include <limits>
#include <utility>

#include "content_lines.hpp"
#include "file_filtering.hpp"
#include "key_list.hpp"
#include "position.hpp"
#include "prompt.hpp"
#include "screen.hpp"
#include "scrolling.hpp"
#include "search.hpp"
#include "streams.hpp"

namespace scrivel {
namespace {

// The actions that read the page's lines, which a paged file's filter is first brought up to
// date for.
bool moves_the_view(Action action) {
  switch (action) {
    case Action::LineDown:
    case Action::LineUp:
    case Action::PageDown:
    case Action::PageUp:
    case Action::HalfPageDown:
    case Action::HalfPageUp:
    case Action::Top:
    case Action::Bottom:
    case Action::ColumnsRight:
    case Action::NextMatch:
    case Action::PreviousMatch:
    case Action::Position:
    case Action::Follow:
      return true;
    default:
      return false;
  }
}

// Keys typed ahead go to the host in order before the one refresh they share, so a held key
// costs the host one refresh, not one a key. A key of the pager's own ends the batch and is
// served next, on the refreshed content; a resize is covered by that refresh. When the host
// said of every key that nothing changed, neither the refresh nor a redraw follows, unless the
// bottom row has other words now.
Result<Next> hand_over(Run& run, KeyPress press) {
  bool changed = run.hand_over(press);
  while (!run.handle.quit_requested) {
    const auto next = run.events.next_ready();
    if (!next) return fail(next.error());
    if (*next == nullptr) break;
    const KeyPress* key = key_of(**next);
    const Action action = key != nullptr ? page_action(*key, run.state.options) : Action::Ignore;
    if (action != Action::Ignore && action != Action::Forward) break;
    const std::optional<KeyPress> forwarded =
        action == Action::Forward ? std::optional(*key) : std::nullopt;
    (void)run.events.pop();
    if (forwarded) changed = run.hand_over(*forwarded) || changed;
  }
  if (!changed) {
    if (run.handle.quit_requested) return Next::Quit;
    const BottomRow& now = run.state.bottom;
    const BottomRow& before = run.bottom_before_key;
    if (now.message == before.message && now.position_shown == before.position_shown) {
      return Next::Wait;
    }
    return run.redrawn();
  }
  run.refresh();
  return run.redrawn_unless_quit();
}

// The page height a search places a match for: it matters only for content in lines, where a
// line may be longer than a page, so only then is the size asked.
Result<std::uint16_t> search_page_height(Run& run) {
  if (!content_of(run.handle).in_lines()) return std::numeric_limits<std::uint16_t>::max();
  const auto size = run.terminal.size();
  if (!size) return fail(size.error());
  return page_height(size->rows, run.handle);
}

// One key into the open prompt; false once it has closed it.
bool edit_once(Run& run, Action action, KeyPress press) {
  detail::PagerState& state = run.state;
  switch (action) {
    case Action::Cancel:
      // Esc on an empty prompt also takes the marks of the last search away.
      if (state.prompt->text.empty() && press.key == Key::Esc) state.search.marking = false;
      state.prompt.reset();
      return false;
    case Action::Confirm: {
      const Prompt confirmed = std::move(*state.prompt);
      state.prompt.reset();
      // As in less, the next-match key goes the way of the last prompt, and the previous-match
      // key against it.
      state.search.last_backward = confirmed.backward;
      const auto page = search_page_height(run);
      const std::uint64_t before = run.handle.scroll;
      search(run.handle, state, confirmed.text, confirmed.backward, run.search_stop(), 1,
             page.value_or(1));
      follow_after_move(state.follow, before, run.handle.scroll, false);
      return false;
    }
    default:
      edit_prompt(*state.prompt, action, press);
      return true;
  }
}

// Every key goes into an open prompt, and none of them to the host. The keys already waiting
// behind it go in with it and share one redraw, so a pasted pattern is drawn once, not once a
// character; they end with the prompt, or at an event that is not a key for it.
Result<Next> edit(Run& run, Action action, KeyPress press) {
  while (edit_once(run, action, press)) {
    const auto next = run.events.next_ready();
    if (!next) return fail(next.error());
    const KeyPress* key = *next != nullptr ? key_of(**next) : nullptr;
    if (key == nullptr) break;
    action = prompt_action(*key, run.state.options);
    if (action == Action::Suspend) break;
    press = *key;
    (void)run.events.pop();
  }
  return run.redrawn();
}

// The key list scrolls when it is longer than the page; otherwise its scroll keys close it too.
Result<Next> scroll_key_list(Run& run, Action action) {
  const auto size = run.terminal.size();
  if (!size) return fail(size.error());
  const std::uint16_t page = page_height(size->rows, run.handle);
  const KeyListLayout layout = lay_out_key_list(run.state.options, size->columns, page);
  if (layout.scrolls) {
    scroll_rows(*run.state.key_list_top, action, layout.rows.size(), page);
  } else {
    run.state.key_list_top.reset();
  }
  return run.redrawn();
}

// Another digit of the count for the next key; one too large to hold stays at the largest.
void add_digit(std::optional<std::uint64_t>& count, KeyPress press) {
  const std::uint64_t digit = press.key.value - U'0';
  const std::uint64_t so_far = count.value_or(0);
  constexpr std::uint64_t kMost = std::numeric_limits<std::uint64_t>::max();
  count = so_far > (kMost - digit) / 10 ? kMost : so_far * 10 + digit;
}

// The view moved by a key: up leaves following for the time being, the last page takes it up
// again.
Result<Next> redrawn_after_move(Run& run, std::uint64_t before, bool to_last_page) {
  follow_after_move(run.state.follow, before, run.handle.scroll, to_last_page);
  return run.redrawn();
}

// Control+C: following ends first, then input that is still coming stops (keeping what came),
// and only then the pager quits.
Result<Next> interrupt(Run& run) {
  detail::PagerState& state = run.state;
  if (state.follow != Follow::Off) {
    state.follow = Follow::Off;
    return run.redrawn();
  }
  if (input_coming(state.streams)) {
    stop_input(state.streams);
    state.bottom.message = "Reading stopped";
    return run.redrawn();
  }
  return Next::Quit;
}

// The continue comes back as a resize, which refreshes and redraws.
Result<Next> suspend(Run& run) {
  run.state.drawn.valid = false;
  if (run.terminal.suspend) {
    if (auto s = run.terminal.suspend(); !s) return fail(s.error());
  }
  return Next::Wait;
}

}  // namespace

Result<Next> perform(Run& run, Mode mode, Action action, KeyPress press,
                     std::optional<std::uint64_t> count) {
  detail::PagerState& state = run.state;
  if (mode == Mode::Page && moves_the_view(action)) {
    // The end is where the file ends now, filtered as far as it goes.
    const bool to_the_end = (action == Action::Bottom && !count) || action == Action::Follow;
    if (auto s = bring_filter_up_to_date(run, to_the_end); !s) return fail(s.error());
  }
  switch (action) {
    case Action::LineDown:
    case Action::LineUp:
    case Action::PageDown:
    case Action::PageUp:
    case Action::HalfPageDown:
    case Action::HalfPageUp:
    case Action::Top:
    case Action::Bottom:
      if (mode == Mode::KeyList) return scroll_key_list(run, action);
      [[fallthrough]];
    case Action::ColumnsRight:
    case Action::ColumnsLeft: {
      const std::uint64_t before = run.handle.scroll;
      if (auto s = scroll(run.handle, action, run.terminal, count); !s) return fail(s.error());
      // A count makes G go to that line, not to the end.
      return redrawn_after_move(run, before, action == Action::Bottom && !count);
    }
    case Action::SearchForward:
    case Action::SearchBackward:
      state.prompt.emplace().backward = action == Action::SearchBackward;
      return run.redrawn();
    case Action::NextMatch:
    case Action::PreviousMatch: {
      const auto page = search_page_height(run);
      if (!page) return fail(page.error());
      const std::uint64_t before = run.handle.scroll;
      search(run.handle, state, {}, state.search.last_backward != (action == Action::PreviousMatch),
             run.search_stop(), count.value_or(1), *page);
      return redrawn_after_move(run, before, false);
    }
    case Action::Position:
      show_position(run.handle, state);
      return run.redrawn();
    case Action::KeyList:
      state.key_list_top = 0;
      return run.redrawn();
    case Action::Redraw:
      run.state.drawn.valid = false;
      return run.redrawn();
    case Action::Suspend:
      return suspend(run);
    case Action::Follow: {
      state.follow = Follow::On;
      const std::uint64_t before = run.handle.scroll;
      if (auto s = scroll(run.handle, Action::Bottom, run.terminal); !s) return fail(s.error());
      return redrawn_after_move(run, before, true);
    }
    case Action::Quit:
      return Next::Quit;
    case Action::CountDigit:
      // Silent, as in less: nothing is drawn until the key the count is for.
      add_digit(state.count, press);
      return Next::Wait;
    case Action::Interrupt:
      return interrupt(run);
    case Action::Forward:
      return hand_over(run, press);
    case Action::Ignore:
      return Next::Wait;
    case Action::Confirm:
    case Action::Cancel:
    case Action::DeleteBefore:
    case Action::DeleteUnder:
    case Action::ClearPattern:
    case Action::CursorLeft:
    case Action::CursorRight:
    case Action::CursorStart:
    case Action::CursorEnd:
    case Action::Type:
      return edit(run, action, press);
    case Action::CloseKeyList:
      state.key_list_top.reset();
      return run.redrawn();
  }
  return Next::Wait;
}

}  // namespace scrivel
