// SPDX-License-Identifier: MIT
// The viewer's two helpers around system calls: the retry of one that a signal interrupted, and
// writing a whole text.
#pragma once

#include <cerrno>
#include <string_view>

#include "scrivel/error.hpp"

namespace tinct_scrivel {

// Calls `call` again for as long as it fails (returns -1) with EINTR; its last result.
template <class Call>
auto retry_interrupted(Call&& call) {
  for (;;) {
    const auto result = call();
    if (result != -1 || errno != EINTR) return result;
  }
}

// Writes all of `bytes` to `fd`, on through short and interrupted writes, and waiting whenever
// a descriptor that another program made non-blocking takes nothing.
scrivel::Status write_all(int fd, std::string_view bytes);

}  // namespace tinct_scrivel
