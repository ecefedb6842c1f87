// SPDX-License-Identifier: MIT
// Reading a descriptor in slices into the content lines.
#include "fd_source.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "line_assembly.hpp"

namespace scrivel {

// Only a regular file gets a size and an offset. One handed over part-way is read on from its
// position: at byte 500 of 2000, offset_ and start_ are both 500 and size() gives 1500.
DescriptorSource::DescriptorSource(int fd) : fd_(fd), buffer_(new char[kReadSlice]) {
  struct stat info {};
  if (fd_ && ::fstat(fd_.get(), &info) == 0 && S_ISREG(info.st_mode)) {
    regular_ = true;
    size_ = static_cast<std::uint64_t>(info.st_size);
    const off_t at = ::lseek(fd_.get(), 0, SEEK_CUR);
    offset_ = at > 0 ? static_cast<std::uint64_t>(at) : 0;
    start_ = offset_;
  }
}

std::optional<std::uint64_t> DescriptorSource::size() const {
  if (!regular_) return std::nullopt;
  // A file cut to less than where reading began counts as 0, since the unsigned subtraction would
  // wrap round.
  return size_ > start_ ? size_ - start_ : 0;
}

void DescriptorSource::refresh_size() {
  struct stat info {};
  if (regular_ && fd_ && ::fstat(fd_.get(), &info) == 0) {
    size_ = static_cast<std::uint64_t>(info.st_size);
  }
}

DescriptorSource::Slice DescriptorSource::read_slice(Lines& lines) {
  Slice slice;
  if (!reading()) return slice;
  const auto add = [&](std::string_view line) { lines.append(line); };
  // Held bytes go first: a read fills the buffer from its start and would overwrite them.
  if (holding()) {
    cut_held(add);
    return slice;
  }
  const ssize_t n = ::read(fd_.get(), buffer_.get(), kReadSlice);
  if (n < 0) {
    // An interrupted read, or one with nothing there yet, is no failure: the slice comes back
    // empty and the source stays open.
    if (errno == EINTR || errno == EAGAIN) return slice;
    slice.failure = std::strerror(errno);
    finish_lines(unfinished_, [&](std::string_view line) { lines.append(line); });
    close();
    slice.ended = true;
    return slice;
  }
  if (n == 0) {
    finish_lines(unfinished_, add);
    slice.ended = true;
    at_end_ = true;
    // A pipe or a socket ends for good; a regular file may grow, if it is followed.
    if (!regular_) close();
    return slice;
  }
  const auto count = static_cast<std::size_t>(n);
  bytes_read_ += count;
  offset_ += count;
  held_begin_ = 0;
  held_end_ = count;
  cut_held(add);
  return slice;
}

template <class Add>
void DescriptorSource::cut_held(Add&& add) {
  const char* const base = buffer_.get();
  std::size_t end = held_end_;
  // With 65536 bytes held and the first line feed past the bound at index 16400, end is 16401 and
  // 49135 bytes wait. With no line feed there, all is taken and the open line stays in
  // unfinished_.
  if (end - held_begin_ > kCutSlice) {
    // To the end of the line that the slice's bound falls in, so that no line is cut in two.
    const std::size_t bound = held_begin_ + kCutSlice;
    const void* feed = std::memchr(base + bound, '\n', held_end_ - bound);
    if (feed != nullptr) end = static_cast<std::size_t>(static_cast<const char*>(feed) - base) + 1;
  }
  take_lines(std::string_view(base + held_begin_, end - held_begin_), unfinished_, add);
  held_begin_ = end;
  if (held_begin_ == held_end_) held_begin_ = held_end_ = 0;
}

void DescriptorSource::watch(bool on, bool use_inotify) {
  if (!on || !regular_ || !fd_) {
    watch_.reset();
    return;
  }
  if (!watch_) watch_ = std::make_unique<FileWatch>(fd_.get(), use_inotify);
}

bool DescriptorSource::look_again() {
  refresh_size();
  // The held bytes and the unfinished line belong to the old content: kept, they would run into
  // the new first line.
  if (size_ < offset_) {
    if (::lseek(fd_.get(), 0, SEEK_SET) == 0) {
      offset_ = start_ = bytes_read_ = 0;
      held_begin_ = held_end_ = 0;
      unfinished_.clear();
      at_end_ = false;
      return true;
    }
  }
  if (size_ > offset_) at_end_ = false;
  return false;
}

void DescriptorSource::close() {
  // The watch was made on this descriptor, so it goes first.
  watch_.reset();
  fd_.reset();
  at_end_ = true;
}

}  // namespace scrivel
