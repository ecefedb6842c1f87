// SPDX-License-Identifier: MIT
// The system-call helpers the library, the viewer and tinct share: one retry of calls that a
// signal interrupted, and one write-all routine.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <span>
#include <string_view>

#include "scrivel/error.hpp"

namespace scrivel {

// Calls `call` again for as long as it fails (returns -1) with EINTR; its last result.
template <class Call>
auto retry_interrupted(Call&& call) {
  for (;;) {
    const auto result = call();
    if (result != -1 || errno != EINTR) return result;
  }
}

using WriteCall = ssize_t (*)(int fd, const void* data, std::size_t size);

// What `write_fully` returns when a write took no byte: retrying would spin for ever.
inline constexpr int kWroteNothing = -1;

// Writes all of `bytes` to `fd` through `write`, on through short and interrupted writes, and
// waiting (poll) whenever a non-blocking `fd` takes nothing (EAGAIN): 0 once all went, else the
// errno of the write that failed, or kWroteNothing. Allocates nothing and is async-signal-safe,
// so reports and signal handlers use it too.
int write_fully(int fd, std::string_view bytes, WriteCall write = ::write) noexcept;

// The same, as a Status: a write that took nothing is an error of our own.
Status write_all(int fd, std::string_view bytes, WriteCall write = ::write);

// Writes all of `pieces` to `fd` in order, as write_all does, through writev: many buffers go in
// one call and none is copied into another first.
Status write_all(int fd, std::span<const std::string_view> pieces);

}  // namespace scrivel
