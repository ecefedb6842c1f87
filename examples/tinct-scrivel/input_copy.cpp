// SPDX-License-Identifier: MIT
// The copy: a memfd that the reads fill through a shared mapping of it, so that its pages are
// the viewer's own (its memory limit holds them back, and they count as its memory should the
// system run short), then sealed against every change and mapped again for reading.
#include "input_copy.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "system_calls.hpp"

namespace tinct_scrivel {
namespace {

// The mapping grows by doubling, from this size on.
constexpr std::size_t kFirstBytes = 1 << 20;

// A descriptor above the three standard ones, which the child's own take the place of.
Descriptor above_standard(Descriptor fd) {
  if (!fd || fd.get() > STDERR_FILENO) return fd;
  return Descriptor(::fcntl(fd.get(), F_DUPFD_CLOEXEC, STDERR_FILENO + 1));
}

scrivel::Error failed_on(std::string_view name, const scrivel::Error& error) {
  const std::string why = error.is_os_error() ? error.os_error.message() : error.message;
  return scrivel::Error::of_kind(error.kind, std::string(name) + ": " + why);
}

// A memfd and a writable shared mapping of it that grows as bytes come.
class Filling {
 public:
  ~Filling() {
    if (data_ != nullptr) ::munmap(data_, capacity_);
  }

  scrivel::Status open() {
    fd_ = above_standard(
        Descriptor(::memfd_create("tinct-scrivel input", MFD_CLOEXEC | MFD_ALLOW_SEALING)));
    if (!fd_) return scrivel::fail_errno();
    return {};
  }

  // Room for at least one more byte at the end.
  scrivel::Status make_room() {
    if (size_ < capacity_) return {};
    const std::size_t grown = std::max(kFirstBytes, 2 * capacity_);
    if (::ftruncate(fd_.get(), static_cast<off_t>(grown)) != 0) return scrivel::fail_errno();
    // mremap keeps the pages in the mapping, so they stay counted as the viewer's.
    void* data = data_ == nullptr
                     ? ::mmap(nullptr, grown, PROT_READ | PROT_WRITE, MAP_SHARED, fd_.get(), 0)
                     : ::mremap(data_, capacity_, grown, MREMAP_MAYMOVE);
    if (data == MAP_FAILED) return scrivel::fail_errno();
    data_ = static_cast<char*>(data);
    capacity_ = grown;
    return {};
  }

  // Reads `source` to its end into the mapping.
  scrivel::Status read_all(int source) {
    for (;;) {
      if (auto room = make_room(); !room) return room;
      const ssize_t n =
          retry_interrupted([&] { return ::read(source, data_ + size_, capacity_ - size_); });
      if (n < 0) return scrivel::fail_errno();
      if (n == 0) return {};
      size_ += static_cast<std::size_t>(n);
    }
  }

  // The copy at its size, sealed, and mapped again for reading alone: a writable mapping would
  // keep the write seal off.
  scrivel::Result<InputCopy> finish() {
    ::munmap(data_, capacity_);
    data_ = nullptr;
    if (::ftruncate(fd_.get(), static_cast<off_t>(size_)) != 0) return scrivel::fail_errno();
    if (::fcntl(fd_.get(), F_ADD_SEALS, F_SEAL_WRITE | F_SEAL_GROW | F_SEAL_SHRINK | F_SEAL_SEAL) !=
        0) {
      return scrivel::fail_errno();
    }
    const void* mapped = nullptr;
    if (size_ > 0) {
      void* data = ::mmap(nullptr, size_, PROT_READ, MAP_SHARED | MAP_POPULATE, fd_.get(), 0);
      if (data == MAP_FAILED) return scrivel::fail_errno();
      mapped = data;
    }
    return InputCopy(std::move(fd_), mapped, size_);
  }

 private:
  Descriptor fd_;
  char* data_ = nullptr;
  std::size_t capacity_ = 0;
  std::size_t size_ = 0;
};

// The copy of what `source` holds from where it stands; where no memfd can be made at all, a
// descriptor of the source itself, which the first run of tinct then reads.
scrivel::Result<InputCopy> copy_of(int source, std::string_view name) {
  Filling filling;
  if (!filling.open()) {
    Descriptor own(::fcntl(source, F_DUPFD_CLOEXEC, STDERR_FILENO + 1));
    if (!own) return scrivel::fail(failed_on(name, scrivel::Error::from_errno(errno)));
    return InputCopy(std::move(own));
  }
  if (auto read = filling.read_all(source); !read) {
    return scrivel::fail(failed_on(name, read.error()));
  }
  auto copy = filling.finish();
  if (!copy) return scrivel::fail(failed_on(name, copy.error()));
  return copy;
}

}  // namespace

InputCopy::InputCopy(InputCopy&& other) noexcept
    : fd_(std::move(other.fd_)),
      mapped_(std::exchange(other.mapped_, nullptr)),
      size_(std::exchange(other.size_, 0)) {}

InputCopy::~InputCopy() {
  if (mapped_ != nullptr) ::munmap(const_cast<void*>(mapped_), size_);
}

scrivel::Result<std::optional<InputCopy>> copy_of_file(std::string_view file) {
  const std::string path(file);
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISFIFO(st.st_mode)) return std::nullopt;
  // As tinct opens it: without O_NONBLOCK the open would wait for a writer on a FIFO that
  // nobody has open, possibly for ever; with it such a FIFO reads as empty. The reads block.
  Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!fd) return std::nullopt;
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return std::nullopt;
  auto copy = copy_of(fd.get(), file);
  if (!copy) return scrivel::fail(copy.error());
  return std::optional<InputCopy>(std::move(*copy));
}

scrivel::Result<InputCopy> copy_of_standard_input() {
  struct stat st {};
  if (::fstat(STDIN_FILENO, &st) == 0 && S_ISREG(st.st_mode)) {
    Descriptor own(::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, STDERR_FILENO + 1));
    if (own) return InputCopy(std::move(own));
  }
  return copy_of(STDIN_FILENO, "standard input");
}

}  // namespace tinct_scrivel
