// SPDX-License-Identifier: MIT
// Decoding the bytes an xterm-compatible terminal sends into key presses and mouse events.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "scrivel/events.hpp"

namespace scrivel {

// Turns input bytes, one read at a time, into events. The tail of a sequence that a read cut
// short, a lone ESC included, is kept for the next read or a flush; bytes that form no key give
// no event and never put the decoder out of step for the bytes after them.
class KeyDecoder {
 public:
  // Appends the events of one read's bytes to `out`.
  void decode(std::string_view bytes, std::vector<TerminalEvent>& out);
  // Called when no further input came for a while: what is still held is decoded as it stands.
  void flush(std::vector<TerminalEvent>& out);
  // Whether bytes are held (or a too long sequence is being dropped) that a flush would settle.
  bool has_pending() const { return !pending_.empty() || dropping_; }

 private:
  std::string pending_;
  bool dropping_ = false;  // inside a sequence too long to hold, up to its final byte
};

}  // namespace scrivel
