// SPDX-License-Identifier: MIT
// File reading through one EINTR-retrying read loop: the head first, then for a regular file a
// first pass up to the size it had when it was opened, in blocks on several threads when it is
// big; anything else whole into memory.
#include "read_text.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <optional>
#include <utility>

#include "file_scan.hpp"
#include "fork_join.hpp"
#include "scrivel/base/system_io.hpp"
#include "text.hpp"

namespace tinct {

// Opening without O_NONBLOCK would wait for a writer on a FIFO that nobody has open, possibly
// for ever; with it such a FIFO reads as empty. Reading then blocks as usual. O_NOCTTY keeps a
// terminal given as FILE from becoming the controlling terminal of a process without one.
int open_source(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return fd;
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

scrivel::Status check_source(int fd, bool is_stdin) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return scrivel::fail_errno();
  if (S_ISDIR(info.st_mode)) return scrivel::fail(scrivel::Error::from_errno(EISDIR));
  // Reading a terminal would take the user's keys as the file.
  if (!is_stdin && ::isatty(fd) == 1) {
    return scrivel::fail(
        scrivel::Error::of_kind(scrivel::ErrorKind::InvalidInput, std::string(kIsATerminal)));
  }
  return {};
}

namespace {

constexpr std::size_t kStreamChunk = 1 << 20;
constexpr std::size_t kNoLimit = std::numeric_limits<std::size_t>::max();

// Reads into `bytes` until it holds `limit` bytes or the input ends: with read at the file's
// offset, or when `at` is given with pread from there, leaving the file's offset alone. The
// buffer grows to the limit at once when the limit is a known size, else in doubling steps.
scrivel::Status read_up_to(int fd, std::string& bytes, std::size_t limit,
                           std::optional<std::uint64_t> at = std::nullopt) {
  std::size_t used = bytes.size();
  while (used < limit) {
    if (used == bytes.size()) {
      // Room beyond a known size, which is never touched unless invalid UTF-8 is replaced
      // (decode_text), so that the replacements need no second copy of the text.
      if (limit != kNoLimit) bytes.reserve(limit + limit / 64 + 4096);
      bytes.resize(limit != kNoLimit ? limit : std::max(used + kStreamChunk, 2 * used));
    }
    const ssize_t n = scrivel::retry_interrupted([&] {
      return at ? ::pread(fd, bytes.data() + used, bytes.size() - used,
                          static_cast<off_t>(*at + used))
                : ::read(fd, bytes.data() + used, bytes.size() - used);
    });
    if (n < 0) {
      bytes.resize(used);
      return scrivel::fail_errno();
    }
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
  }
  bytes.resize(used);
  return {};
}

// The threads for reading `size` bytes of a regular file.
std::size_t reading_threads(std::size_t size, const ReadPlan& plan) {
  const std::size_t most = plan.jobs != 0 ? plan.jobs : available_cpus();
  return std::clamp<std::size_t>(size / std::max<std::size_t>(plan.bytes_per_thread, 1), 1, most);
}

// A file, a FIFO or a device read to its end into memory, from where it stands.
scrivel::Result<Text> read_whole(int fd) {
  std::string bytes;
  if (auto head = read_up_to(fd, bytes, kBinaryProbe); !head) {
    return scrivel::fail(head.error());
  }
  // The head decides binary: nothing after it is read then.
  if (bytes.size() == kBinaryProbe && !is_binary(bytes)) {
    if (auto rest = read_up_to(fd, bytes, kNoLimit); !rest) {
      return scrivel::fail(rest.error());
    }
  }
  return Text(decode_text(std::move(bytes)));
}

// A regular file of `size` bytes from `base` on: held whole when its head is all of it or marks
// it binary, else found by a first pass and read again in pieces from `fd`, which the text then
// owns; else it is closed here.
scrivel::Result<Text> read_regular(int fd, std::uint64_t base, std::size_t size,
                                   const ReadPlan& plan) {
  struct Closer {
    int fd;
    ~Closer() {
      if (fd >= 0) ::close(fd);
    }
  } closer{fd};
  std::string head;
  if (auto read = read_up_to(fd, head, std::min(size, kBinaryProbe), base); !read) {
    return scrivel::fail(read.error());
  }
  // A file no longer than its head (or one that shrank to it) is held as it is.
  if (head.size() < kBinaryProbe || size <= kBinaryProbe || is_binary(head)) {
    return Text(decode_text(std::move(head)));
  }
  const Marked marked = encoding_of(head);
  auto scan = scan_file(fd, base, size, marked.encoding, reading_threads(size, plan), plan.block);
  if (!scan) return scrivel::fail(scan.error());
  std::string decoded_head = decode_piece(head.substr(marked.mark), marked.encoding, false);
  return Text::of_file(std::exchange(closer.fd, -1), true, base, marked, std::move(*scan),
                       std::move(decoded_head));
}

// Reads the open `fd`: standard input, a file opened here, or a descriptor `handed` to tinct,
// which when it is a regular file is read from its start without moving its offset. A text read
// in pieces has a descriptor of its own, so that its pieces can be read whatever becomes of
// this one.
scrivel::Result<Text> read_open(int fd, bool is_stdin, bool handed, const ReadPlan& plan) {
  if (auto checked = check_source(fd, is_stdin); !checked) return scrivel::fail(checked.error());
  struct stat info {};
  if (::fstat(fd, &info) != 0) return scrivel::fail_errno();
  // Files that report no size (those under /proc, say) are read to their end like a stream.
  if (!S_ISREG(info.st_mode) || info.st_size <= 0) return read_whole(fd);
  // Standard input from where it stands, as reading it would.
  std::uint64_t base = 0;
  if (is_stdin && !handed) {
    const off_t at = ::lseek(fd, 0, SEEK_CUR);
    if (at < 0) return read_whole(fd);
    base = static_cast<std::uint64_t>(at);
  }
  const auto file_size = static_cast<std::uint64_t>(info.st_size);
  const std::size_t size = base < file_size ? static_cast<std::size_t>(file_size - base) : 0;
  const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (own < 0) return scrivel::fail_errno();
  auto text = read_regular(own, base, size, plan);
  // What was read of standard input is behind it, as after reading it to its end.
  if (text && is_stdin && !handed) ::lseek(fd, static_cast<off_t>(base + size), SEEK_SET);
  return text;
}

}  // namespace

scrivel::Result<Text> read_text(const Source& source, const ReadPlan& plan) {
  if (source.descriptor) return read_open(*source.descriptor, false, true, plan);
  const bool is_stdin = source.path == "-";
  const int fd = is_stdin ? STDIN_FILENO : open_source(source.path);
  if (fd < 0) return scrivel::fail_errno();
  // Closed however reading ends, memory running out included.
  const struct Closer {
    int fd;
    ~Closer() {
      if (fd != STDIN_FILENO) ::close(fd);
    }
  } closer{fd};
  return read_open(fd, is_stdin, false, plan);
}

scrivel::Result<Text> read_text(const std::string& path, const ReadPlan& plan) {
  return read_text(Source{.path = path}, plan);
}

std::optional<std::uint64_t> regular_file_size(const Source& source) {
  struct stat info {};
  const bool known = source.descriptor
                         ? ::fstat(*source.descriptor, &info) == 0
                         : source.path != "-" && ::stat(source.path.c_str(), &info) == 0;
  if (!known || !S_ISREG(info.st_mode)) return std::nullopt;
  return static_cast<std::uint64_t>(info.st_size);
}

std::string reason(const scrivel::Error& error) {
  return error.is_os_error() ? error.os_error.message() : error.message;
}

}  // namespace tinct
