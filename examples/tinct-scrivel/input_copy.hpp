// SPDX-License-Identifier: MIT
// FILE's bytes read once into memory of the viewer's own, for a FILE that a read drains: a pipe,
// a FIFO, a socket on standard input. Every run of tinct then reads that copy.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

#include "descriptor.hpp"
#include "scrivel/error.hpp"

namespace tinct_scrivel {

// The descriptor a run of tinct reads FILE from (TINCT_INPUT_FD), when it must not open FILE
// itself. The copy is sealed, so that nothing changes it (tinct gets it open for writing, as a
// memfd is), and stays mapped while it lives, so that its memory counts as the viewer's.
class InputCopy {
 public:
  // A descriptor tinct reads as it is, with no copy: a regular file, which it can read again.
  explicit InputCopy(Descriptor fd) noexcept : fd_(std::move(fd)) {}
  InputCopy(Descriptor fd, const void* mapped, std::size_t size) noexcept
      : fd_(std::move(fd)), mapped_(mapped), size_(size) {}
  InputCopy(InputCopy&& other) noexcept;
  InputCopy& operator=(InputCopy&&) = delete;
  ~InputCopy();

  int fd() const noexcept { return fd_.get(); }

 private:
  Descriptor fd_;
  const void* mapped_ = nullptr;
  std::size_t size_ = 0;
};

// For FILE named on the command line: a copy when it names a FIFO; nothing for anything else
// (a regular file, which tinct reads again on every run, so that a change on disk shows; a
// device, which reading does not use up; what cannot be opened), and tinct opens FILE by its
// name as always.
scrivel::Result<std::optional<InputCopy>> copy_of_file(std::string_view file);

// What standard input holds: a regular file there as it is, anything else copied from where it
// stands to its end.
scrivel::Result<InputCopy> copy_of_standard_input();

}  // namespace tinct_scrivel
