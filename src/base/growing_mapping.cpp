// SPDX-License-Identifier: MIT
// The growing mapping: mmap to start, mremap to grow, madvise to give pages back.
#include "scrivel/growing_mapping.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <utility>

namespace scrivel {
namespace {

// Holds one anonymous mapping as a base address, a length in whole pages and a mark for how much
// of its front has been given back. Growth may move the block, so pointers into it last only until
// the next growth. The advice calls act on the length at that moment and drop the kernel's answer.
std::size_t page_size() {
  static const auto size = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  return size;
}

}  // namespace

GrowingMapping::GrowingMapping(GrowingMapping&& other) noexcept
    : base_(std::exchange(other.base_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      released_(std::exchange(other.released_, 0)) {}

GrowingMapping& GrowingMapping::operator=(GrowingMapping&& other) noexcept {
  // Takes over the old mapping, which is unmapped when this local goes out of scope.
  GrowingMapping gone(std::move(*this));
  base_ = std::exchange(other.base_, nullptr);
  size_ = std::exchange(other.size_, 0);
  released_ = std::exchange(other.released_, 0);
  return *this;
}

GrowingMapping::~GrowingMapping() {
  if (base_ != nullptr) ::munmap(base_, size_);
}

Status GrowingMapping::grow_to(std::size_t bytes) {
  if (bytes <= size_) return {};
  const std::size_t page = page_size();
  // Keeps the rounding below from wrapping past SIZE_MAX.
  if (bytes > SIZE_MAX - page) {
    return fail(Error::of_kind(ErrorKind::OutOfMemory, "no mapping can be that large"));
  }
  // With 4096-byte pages, 5000 becomes 8192.
  bytes = (bytes + page - 1) / page * page;
  void* grown = base_ == nullptr ? ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                                          MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
                                 : ::mremap(base_, size_, bytes, MREMAP_MAYMOVE);
  // A failed mremap leaves the old block mapped, so base and size change only after this check.
  if (grown == MAP_FAILED) return fail_errno();
  base_ = static_cast<char*>(grown);
  size_ = bytes;
  return {};
}

void GrowingMapping::release_before(std::size_t offset) noexcept {
  // Rounds down, so the page holding `offset` stays: with 4096-byte pages, 10000 gives 8192.
  const std::size_t end = std::min(offset, size_) / page_size() * page_size();
  if (end <= released_) return;
  (void)::madvise(base_ + released_, end - released_, MADV_DONTNEED);
  released_ = end;
}

void GrowingMapping::use_huge_pages() noexcept {
  // Does nothing before the first growth.
  if (base_ != nullptr) (void)::madvise(base_, size_, MADV_HUGEPAGE);
}

void GrowingMapping::populate(std::size_t offset, std::size_t bytes) noexcept {
  // The start rounds down to a page, as madvise requires, and the end is capped at the mapping.
  const std::size_t start = offset / page_size() * page_size();
  const std::size_t end = std::min(size_, offset + bytes);
  if (start < end) (void)::madvise(base_ + start, end - start, MADV_POPULATE_WRITE);
}

void GrowingMapping::use_small_pages() noexcept {
  if (base_ != nullptr) (void)::madvise(base_, size_, MADV_NOHUGEPAGE);
}

void GrowingMapping::populate_from(std::size_t offset) noexcept {
  // madvise wants a page-aligned start; the page that holds `offset` is resident already or
  // becomes so at the next write.
  const std::size_t start = (offset + page_size() - 1) / page_size() * page_size();
  if (start < size_) (void)::madvise(base_ + start, size_ - start, MADV_POPULATE_WRITE);
}

}  // namespace scrivel
