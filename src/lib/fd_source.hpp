// SPDX-License-Identifier: MIT
// A descriptor the pager reads itself (a pipe, a socket, a file): one slice of a fixed buffer at a
// time between events, cut into lines; and a regular file's size, growth and truncation.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "file_watch.hpp"
#include "scrivel/base/descriptor.hpp"
#include "scrivel/line_store.hpp"

namespace scrivel {

// The most one read takes, into a buffer of that size.
inline constexpr std::size_t kReadSlice = 64 << 10;
// About the most that one slice cuts into lines and appends, so that a key waits for no more
// than that between two slices; the rest of a read waits in the buffer for the next slices.
inline constexpr std::size_t kCutSlice = 16 << 10;

class DescriptorSource {
 public:
  // Owns `fd` from now on.
  explicit DescriptorSource(int fd);

  int descriptor() const { return fd_.get(); }
  bool regular() const { return regular_; }
  // A read may bring more: the descriptor is open and its end not reached (a regular file's end
  // is reached again when it grows).
  bool reading() const { return fd_ && !at_end_; }
  // Bytes read are still to be cut into lines: the next slice needs no read.
  bool holding() const { return held_begin_ < held_end_; }
  // Whether it can bring anything more: open, and a regular file even at its end.
  bool open() const { return static_cast<bool>(fd_); }

  // What a slice found, beside the lines it appended.
  struct Slice {
    bool ended = false;   // the end was reached: of a pipe for good, of a file for now
    std::string failure;  // why the read failed, if it did: the descriptor is closed then
  };
  // A slice: what a read brought, or the rest of it, up to the first line end past kCutSlice
  // bytes, its complete lines appended to `lines`; at the end, the line without its line feed
  // too. It reads only when it holds nothing.
  Slice read_slice(Lines& lines);

  // The bytes read so far, and for a regular file the bytes from where reading began to its end
  // when its size was last asked.
  std::uint64_t bytes_read() const { return bytes_read_; }
  std::optional<std::uint64_t> size() const;
  void refresh_size();

  // Following a regular file at its end: a watch that tells of writes, truncation and renames.
  void watch(bool on, bool use_inotify = true);
  FileWatch* file_watch() { return watch_.get(); }
  const FileWatch* file_watch() const { return watch_.get(); }
  // After the watch told of a change: true when the file is shorter than what was read, in
  // which case reading starts again from its start (and the lines read must go); otherwise,
  // when it grew, reading goes on.
  bool look_again();

  // Closes the descriptor; nothing more is read.
  void close();

 private:
  template <class Add>
  void cut_held(Add&& add);

  Descriptor fd_;
  bool regular_ = false;
  bool at_end_ = false;
  std::uint64_t bytes_read_ = 0;
  std::uint64_t offset_ = 0;  // where a regular file is read next
  std::uint64_t start_ = 0;   // and where its reading began
  std::uint64_t size_ = 0;
  std::unique_ptr<char[]> buffer_;
  std::size_t held_begin_ = 0;  // the bytes of the buffer not yet cut into lines
  std::size_t held_end_ = 0;
  std::string unfinished_;
  std::unique_ptr<FileWatch> watch_;
};

}  // namespace scrivel
