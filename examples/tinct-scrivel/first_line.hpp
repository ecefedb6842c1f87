// SPDX-License-Identifier: MIT
// The start of a stream read in pieces: its first line, up to a bound.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tinct_scrivel {

// Keeps the bytes before the first line feed of everything it is given, at most `limit` of
// them; the rest is dropped as it comes, so a program that writes without end costs no memory.
class FirstLine {
 public:
  explicit FirstLine(std::size_t limit) : limit_(limit) {}

  void take(std::string_view bytes) {
    if (done_) return;
    const std::size_t feed = bytes.find('\n');
    done_ = feed != std::string_view::npos;
    const std::string_view line = bytes.substr(0, feed);
    text_.append(line.substr(0, limit_ - text_.size()));
    done_ = done_ || text_.size() == limit_;
  }
  const std::string& text() const& { return text_; }
  std::string text() && { return std::move(text_); }

 private:
  std::size_t limit_;
  std::string text_;
  bool done_ = false;
};

}  // namespace tinct_scrivel
