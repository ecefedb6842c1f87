// SPDX-License-Identifier: MIT
// The copy reads in blocks and writes through the output buffer, so any size of file, a FIFO
// or standard input go through in bounded memory; lines are only counted when a range or the
// row map asks.
#include "copy_source.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string_view>

#include "scrivel/base/system_io.hpp"

namespace tinct {
namespace {

constexpr std::size_t kBlock = 128 << 10;

// The copy of a file that could not be read on: the output is still sound.
scrivel::Result<scrivel::Status> read_failed(scrivel::Error error) {
  return scrivel::Status(scrivel::fail(std::move(error)));
}

// Chooses the lines of the ranges from a stream of blocks, and maps the rows it copies: one
// for each line, numbered as in the file.
class LinePicker {
 public:
  LinePicker(const std::vector<LineRange>& ranges, RowMap& map) : ranges_(ranges), map_(map) {}

  bool done() const { return range_ == ranges_.size(); }

  // Appends the chosen bytes of `block` to `out`.
  void pick(std::string_view block, std::string& out) {
    while (!block.empty() && !done()) {
      const void* feed = std::memchr(block.data(), '\n', block.size());
      const std::size_t end =
          feed == nullptr ? block.size() : static_cast<const char*>(feed) - block.data() + 1;
      if (number_ >= ranges_[range_].first) {
        out.append(block.data(), end);
        row_open_ = true;
      }
      block.remove_prefix(end);
      if (feed == nullptr) return;
      end_row();
      if (number_ == ranges_[range_].last) ++range_;
      ++number_;
    }
  }

  // The input ended: a last line without a line feed is a row too.
  void finish() { end_row(); }

 private:
  void end_row() {
    if (row_open_) map_rows(map_, number_, 0, 1);
    row_open_ = false;
  }

  const std::vector<LineRange>& ranges_;
  RowMap& map_;
  std::size_t range_ = 0;
  std::uint64_t number_ = 1;  // of the line the next byte belongs to
  bool row_open_ = false;     // bytes of that line were copied
};

// Copies the open `fd` from where it stands, or a regular file that was `handed` over from its
// start without moving its offset.
scrivel::Result<scrivel::Status> copy_open(int fd, bool handed,
                                           const std::vector<LineRange>& ranges, Output& output) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return read_failed(scrivel::Error::last_os_error());
  const bool positional = handed && S_ISREG(info.st_mode);
  // The whole file goes as it is, unless its rows are to be mapped.
  const bool everything = ranges.size() == 1 && ranges[0] == LineRange{} && !output.map.on;
  LinePicker picker(ranges, output.map);
  std::string block(kBlock, '\0');
  for (off_t at = 0; everything || !picker.done();) {
    const ssize_t n = scrivel::retry_interrupted([&] {
      return positional ? ::pread(fd, block.data(), kBlock, at) : ::read(fd, block.data(), kBlock);
    });
    if (n < 0) {
      const int error = errno;
      picker.finish();
      return read_failed(scrivel::Error::from_errno(error));
    }
    if (n == 0) break;
    at += n;
    const std::string_view got(block.data(), static_cast<std::size_t>(n));
    if (everything) {
      output.buffer += got;
    } else {
      picker.pick(got, output.buffer);
    }
    if (auto flushed = flush_if_full(output); !flushed) return scrivel::fail(flushed.error());
  }
  picker.finish();
  return scrivel::Status{};
}

}  // namespace

scrivel::Result<scrivel::Status> copy_source(const Source& source,
                                             const std::vector<LineRange>& ranges, Output& output) {
  if (source.descriptor) {
    if (auto checked = check_source(*source.descriptor, false); !checked) {
      return read_failed(checked.error());
    }
    return copy_open(*source.descriptor, true, ranges, output);
  }
  const bool is_stdin = source.path == "-";
  const int fd = is_stdin ? STDIN_FILENO : open_source(source.path);
  if (fd < 0) return read_failed(scrivel::Error::from_errno(errno));
  struct Closer {
    int fd;
    bool close;
    ~Closer() {
      if (close) ::close(fd);
    }
  } closer{fd, !is_stdin};
  if (auto checked = check_source(fd, is_stdin); !checked) return read_failed(checked.error());
  return copy_open(fd, false, ranges, output);
}

}  // namespace tinct
