// SPDX-License-Identifier: MIT
// The line rule over text that comes in pieces (reads of a pipe, writes to a feed): a piece's
// last line without its line feed waits for the next piece, and the end of the input ends it.
#pragma once

#include <cstring>
#include <string>
#include <string_view>

namespace scrivel {

// Empties a held line, and lets its room go once it was large: one long line must not keep its
// size for the rest of the input.
inline void forget(std::string& unfinished) {
  constexpr std::size_t kKeptRoom = 1 << 20;
  unfinished.clear();
  if (unfinished.capacity() > kKeptRoom) unfinished.shrink_to_fit();
}

// Calls `add` with each line that `bytes` completes, as the line rule cuts it: at every line
// feed, less one carriage return at its end. A line begun in an earlier piece is in
// `unfinished`, and what `bytes` leaves unfinished goes there.
template <class Add>
void take_lines(std::string_view bytes, std::string& unfinished, Add&& add) {
  while (!bytes.empty()) {
    const void* found = std::memchr(bytes.data(), '\n', bytes.size());
    if (found == nullptr) {
      unfinished.append(bytes);
      return;
    }
    const auto length = static_cast<std::size_t>(static_cast<const char*>(found) - bytes.data());
    std::string_view line = bytes.substr(0, length);
    bytes.remove_prefix(length + 1);
    if (unfinished.empty()) {
      if (line.ends_with('\r')) line.remove_suffix(1);
      add(line);
      continue;
    }
    unfinished.append(line);
    line = unfinished;
    if (line.ends_with('\r')) line.remove_suffix(1);
    add(line);
    forget(unfinished);
  }
}

// At the end of the input: an unfinished line is a line, as the rule makes a last piece without
// a line feed one.
template <class Add>
void finish_lines(std::string& unfinished, Add&& add) {
  if (unfinished.empty()) return;
  std::string_view line = unfinished;
  if (line.ends_with('\r')) line.remove_suffix(1);
  add(line);
  forget(unfinished);
}

}  // namespace scrivel
