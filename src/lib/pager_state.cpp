// SPDX-License-Identifier: MIT
// The way into a handle's state, made on first use, and what is read from it alone.
#include "pager_state.hpp"

#include "content_lines.hpp"

namespace scrivel {

detail::PagerState& detail::state_of(const PagerHandle& handle) {
  if (!handle.state_) handle.state_ = std::make_unique<PagerState>();
  return *handle.state_;
}

Terminal& terminal_of(const PagerHandle& handle) {
  Terminal& terminal = detail::state_of(handle).terminal;
  if (!terminal.write) terminal = real_terminal();
  return terminal;
}

ContentLines content_of(const PagerHandle& handle) {
  return ContentLines(handle.buffer, &detail::state_of(handle).lines);
}

Mode mode_of(const detail::PagerState& state) {
  if (state.prompt) return Mode::Prompt;
  if (state.key_list_top) return Mode::KeyList;
  return Mode::Page;
}

}  // namespace scrivel
