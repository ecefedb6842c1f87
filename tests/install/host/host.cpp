// SPDX-License-Identifier: MIT
// A complete scrivel host: a hundred numbered lines under a fixed header, and a footer that
// counts the keys the pager handed over. `x` quits from the host's side.
#include <scrivel/pager.hpp>

#include <string>

int main() {
  int keys_handed_over = 0;

  scrivel::Pager pager;
  pager.on_init([](scrivel::PagerHandle& handle) { handle.set_header("Numbers\n-------\n"); });
  // Called at start, on every resize and after every key the host was handed: refill it all.
  pager.on_refresh([&keys_handed_over](scrivel::PagerHandle& handle) {
    const auto position = handle.scroll_position();
    handle.clear_buffer();  // keeps the lines' storage, and sets the scroll position to 0
    handle.buffer.reserve(100, 100 * 8);  // optional: room for 100 lines of 8 bytes or fewer
    for (int i = 1; i <= 100; ++i) handle.append("line " + std::to_string(i));
    handle.set_footer("keys: " + std::to_string(keys_handed_over) +
                      ", width: " + std::to_string(handle.terminal_width()) +
                      ", lines: " + std::to_string(handle.buffer.size()));
    handle.set_scroll_position(position);
  });
  pager.on_keypress([&keys_handed_over](scrivel::PagerHandle& handle, scrivel::KeyPress press) {
    ++keys_handed_over;
    if (press.key.is_character('x')) handle.quit();
  });

  // Gives the terminal back before it returns; true when it ended by an error it reported.
  return pager.run() ? 1 : 0;
}
