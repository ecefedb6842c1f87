// SPDX-License-Identifier: MIT
// Following the end of the content as lines arrive (less's F), and what the page's keys do to it.
#pragma once

#include <cstdint>

namespace scrivel {

// On: the view stays on the last page. Paused: a key scrolled up, and the last page keys take
// following up again. Off: Control+C ended it, or it was never asked for.
enum class Follow : std::uint8_t { Off, On, Paused };

// After the view moved from `before` to `now`: up pauses following; `to_last_page` (G, End)
// takes a paused one up again.
inline void follow_after_move(Follow& follow, std::uint64_t before, std::uint64_t now,
                              bool to_last_page) {
  if (follow == Follow::On && now < before) follow = Follow::Paused;
  if (follow == Follow::Paused && to_last_page) follow = Follow::On;
}

}  // namespace scrivel
