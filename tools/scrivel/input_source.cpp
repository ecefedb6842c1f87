// SPDX-License-Identifier: MIT
// Reading an input in slices: a buffer that keeps the unfinished last line for the next read, and
// the whole lines of a read handed out a slice at a time.
#include "input_source.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "inputs.hpp"
#include "scrivel/base/system_io.hpp"

namespace scrivel_program {

InputSource::InputSource(scrivel::Descriptor fd) : fd_(std::move(fd)) {
  struct stat status {};
  if (::fstat(fd_.get(), &status) == 0 && S_ISREG(status.st_mode)) {
    regular_ = true;
    size_ = static_cast<std::uint64_t>(status.st_size);
    const off_t at = ::lseek(fd_.get(), 0, SEEK_CUR);
    start_ = offset_ = at > 0 ? static_cast<std::uint64_t>(at) : 0;
  }
}

scrivel::Result<InputSource> InputSource::open(const std::string& name) {
  int fd = -1;
  if (name == kStandardInput) {
    fd = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
  } else {
    fd = scrivel::retry_interrupted(
        [&] { return ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY); });
  }
  if (fd < 0) return scrivel::fail_errno();
  scrivel::Descriptor owned(fd);
  struct stat status {};
  if (::fstat(fd, &status) != 0) return scrivel::fail_errno();
  if (S_ISDIR(status.st_mode)) {
    errno = EISDIR;
    return scrivel::fail_errno();
  }
  return InputSource(std::move(owned));
}

std::optional<std::uint64_t> InputSource::size() const {
  if (!regular_) return std::nullopt;
  return size_ > start_ ? size_ - start_ : 0;
}

std::string_view InputSource::next_part() {
  const std::size_t from = handed_;
  std::size_t to = returned_;
  // The lines up to the one that reaches past a slice's size; the held text ends with a feed.
  if (to - from > kInputSlice) to = buffer_.find('\n', from + kInputSlice - 1) + 1;
  handed_ = to;
  return std::string_view(buffer_).substr(from, to - from);
}

InputSource::Slice InputSource::read() {
  Slice slice;
  if (holding()) {
    slice.text = next_part();
    return slice;
  }
  if (!reading()) return slice;
  // What the last read handed out goes; an unfinished line moves to the front.
  if (returned_ > 0) {
    const std::size_t rest = carried_ - returned_;
    std::memmove(buffer_.data(), buffer_.data() + returned_, rest);
    carried_ = rest;
    returned_ = handed_ = 0;
  }
  buffer_.resize(carried_ + kInputRead);
  const ssize_t n = scrivel::retry_interrupted(
      [&] { return ::read(fd_.get(), buffer_.data() + carried_, kInputRead); });
  if (n < 0) {
    slice.failure = scrivel::Error::last_os_error();
    buffer_.resize(carried_);
    slice.text = buffer_;
    returned_ = handed_ = carried_;
    slice.ended = true;
    close();
    return slice;
  }
  const auto count = static_cast<std::size_t>(n);
  offset_ += count;
  if (regular_ && offset_ > size_) size_ = offset_;
  buffer_.resize(carried_ + count);
  if (count == 0) {
    // The end: the unfinished line is the last.
    slice.text = buffer_;
    returned_ = handed_ = buffer_.size();
    carried_ = buffer_.size();
    slice.ended = true;
    at_end_ = true;
    if (!regular_) fd_.reset();
    return slice;
  }
  std::size_t fresh = carried_;  // where this read's bytes begin: the carried line has no feed
  carried_ = buffer_.size();
  if (dropping_) {
    // The rest of a line cut at kLongestLine goes, up to and with its line feed.
    const std::size_t feed = buffer_.find('\n', fresh);
    dropping_ = feed == std::string::npos;
    buffer_.erase(fresh, (dropping_ ? buffer_.size() : feed + 1) - fresh);
    carried_ = buffer_.size();
  }
  // The first line is the only one that can pass kLongestLine: the others began in this read.
  const std::size_t first_feed = buffer_.find('\n', fresh);
  const bool first_ended = first_feed != std::string::npos;
  const std::size_t first_end = first_ended ? first_feed : buffer_.size();
  if (first_end > kLongestLine) {
    std::size_t cut = kLongestLine;
    while (cut > kLongestLine - 3 && (static_cast<unsigned char>(buffer_[cut]) & 0xC0) == 0x80) {
      --cut;
    }
    buffer_[cut] = '\n';
    buffer_.erase(cut + 1, (first_ended ? first_end + 1 : buffer_.size()) - (cut + 1));
    carried_ = buffer_.size();
    dropping_ = !first_ended;
    fresh = cut;
  }
  const std::size_t last_feed = std::string_view(buffer_).substr(fresh).rfind('\n');
  returned_ = last_feed == std::string::npos ? 0 : fresh + last_feed + 1;
  slice.text = next_part();
  return slice;
}

InputSource::Change InputSource::look_again() {
  if (!regular_ || !fd_) return Change::None;
  struct stat status {};
  if (::fstat(fd_.get(), &status) != 0) return Change::None;
  size_ = static_cast<std::uint64_t>(status.st_size);
  if (size_ < offset_) {
    if (::lseek(fd_.get(), 0, SEEK_SET) != 0) return Change::None;
    start_ = offset_ = 0;
    buffer_.clear();
    carried_ = returned_ = handed_ = 0;
    at_end_ = dropping_ = false;
    return Change::Truncated;
  }
  if (size_ > offset_) {
    at_end_ = false;
    return Change::Grown;
  }
  return Change::None;
}

bool InputSource::rewind() {
  if (!regular_ || !fd_) return false;
  if (::lseek(fd_.get(), static_cast<off_t>(start_), SEEK_SET) < 0) return false;
  offset_ = start_;
  buffer_.clear();
  carried_ = returned_ = handed_ = 0;
  at_end_ = dropping_ = false;
  return true;
}

void InputSource::close() {
  fd_.reset();
  at_end_ = true;
}

}  // namespace scrivel_program
