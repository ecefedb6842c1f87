// SPDX-License-Identifier: MIT
// The copy reads in blocks and writes through the output buffer, so any size of file, a FIFO
// or standard input go through in bounded memory; lines are only counted when a range asks.
#include "copy_source.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string_view>

#include "read_text.hpp"
#include "scrivel/base/system_io.hpp"

namespace tinct {
namespace {

constexpr std::size_t kBlock = 128 << 10;

// The copy of a file that could not be read on: the output is still sound.
scrivel::Result<scrivel::Status> read_failed(scrivel::Error error) {
  return scrivel::Status(scrivel::fail(std::move(error)));
}

// Chooses the lines of the ranges from a stream of blocks.
class LinePicker {
 public:
  explicit LinePicker(const std::vector<LineRange>& ranges) : ranges_(ranges) {}

  bool done() const { return range_ == ranges_.size(); }

  // Appends the chosen bytes of `block` to `out`.
  void pick(std::string_view block, std::string& out) {
    while (!block.empty() && !done()) {
      const void* feed = std::memchr(block.data(), '\n', block.size());
      const std::size_t end =
          feed == nullptr ? block.size() : static_cast<const char*>(feed) - block.data() + 1;
      if (number_ >= ranges_[range_].first) out.append(block.data(), end);
      block.remove_prefix(end);
      if (feed == nullptr) return;
      if (number_ == ranges_[range_].last) ++range_;
      ++number_;
    }
  }

 private:
  const std::vector<LineRange>& ranges_;
  std::size_t range_ = 0;
  std::uint64_t number_ = 1;  // of the line the next byte belongs to
};

}  // namespace

scrivel::Result<scrivel::Status> copy_source(const std::string& path,
                                             const std::vector<LineRange>& ranges, Output& output) {
  const bool is_stdin = path == "-";
  const int fd = is_stdin ? STDIN_FILENO : open_source(path);
  if (fd < 0) return read_failed(scrivel::Error::from_errno(errno));
  struct Closer {
    int fd;
    bool close;
    ~Closer() {
      if (close) ::close(fd);
    }
  } closer{fd, !is_stdin};
  if (auto checked = check_source(fd, is_stdin); !checked) return read_failed(checked.error());

  const bool everything = ranges.size() == 1 && ranges[0] == LineRange{};
  LinePicker picker(ranges);
  std::string block(kBlock, '\0');
  while (everything || !picker.done()) {
    const ssize_t n = scrivel::retry_interrupted([&] { return ::read(fd, block.data(), kBlock); });
    if (n < 0) return read_failed(scrivel::Error::from_errno(errno));
    if (n == 0) break;
    const std::string_view got(block.data(), static_cast<std::size_t>(n));
    if (everything) {
      output.buffer += got;
    } else {
      picker.pick(got, output.buffer);
    }
    if (auto flushed = flush_if_full(output); !flushed) return scrivel::fail(flushed.error());
  }
  return scrivel::Status{};
}

}  // namespace tinct
