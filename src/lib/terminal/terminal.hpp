// The terminal layer the pager draws through: output buffer, raw mode, size, input, signals.
#pragma once

#include <cstdint>

#include "scrivel/error.hpp"

namespace scrivel::terminal {

struct Size {
  std::uint16_t columns = 0;
  std::uint16_t rows = 0;
};

// The window size of the terminal the pager draws on, zero passed through.
Result<Size> size();

// When the pager has the terminal in its state (raw mode, alternate screen, hidden cursor),
// puts it back; otherwise does nothing. For the fatal-stop path only.
void give_back_before_exit() noexcept;

}  // namespace scrivel::terminal
