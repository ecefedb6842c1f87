// SPDX-License-Identifier: MIT
// The output buffer's mapping: mmap to start, mremap to grow, madvise to give pages back.
#include "output_buffer.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <utility>

namespace tinct_scrivel {
namespace {

// The first mapping; pages that are never written are never backed, so it costs little.
constexpr std::size_t kFirstMapping = 4 << 20;

std::size_t page_size() {
  static const std::size_t size = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  return size;
}

}  // namespace

OutputBuffer::OutputBuffer(OutputBuffer&& other) noexcept
    : base_(std::exchange(other.base_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)),
      released_(std::exchange(other.released_, 0)) {}

OutputBuffer::~OutputBuffer() {
  if (base_ != nullptr) ::munmap(base_, capacity_);
}

scrivel::Result<std::span<char>> OutputBuffer::room(std::size_t bytes) {
  if (capacity_ - size_ < bytes) {
    std::size_t wanted = capacity_ == 0 ? kFirstMapping : capacity_;
    while (wanted - size_ < bytes) {
      if (wanted > SIZE_MAX / 2) return scrivel::fail(scrivel::Error::from_errno(ENOMEM));
      wanted *= 2;
    }
    void* grown = base_ == nullptr ? ::mmap(nullptr, wanted, PROT_READ | PROT_WRITE,
                                            MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
                                   : ::mremap(base_, capacity_, wanted, MREMAP_MAYMOVE);
    if (grown == MAP_FAILED) return scrivel::fail_errno();
    base_ = static_cast<char*>(grown);
    capacity_ = wanted;
  }
  return std::span<char>(base_ + size_, capacity_ - size_);
}

void OutputBuffer::release_before(std::size_t offset) noexcept {
  const std::size_t end = offset / page_size() * page_size();
  if (end <= released_) return;
  // Anonymous pages given back read as zeros if touched again; nobody reads them.
  ::madvise(base_ + released_, end - released_, MADV_DONTNEED);
  released_ = end;
}

}  // namespace tinct_scrivel
