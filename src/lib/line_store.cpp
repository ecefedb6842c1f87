// SPDX-License-Identifier: MIT
// The line store's block: a growing mapping of its own, backed by huge pages once it is large.
#include "scrivel/line_store.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

namespace scrivel {
namespace {

// The first block holds a few screenfuls of typical lines.
constexpr std::size_t kFirstBlock = 64 << 10;

// From this size on, the block asks for huge pages: filling it then takes a fault every 2 MB
// instead of every 4 KB, which is most of the cost of filling fresh memory. Below it, small
// pages fill faster when the host has just given back memory of its own (the viewer frees its
// copy of the output as it appends), since those pages are reused while huge ones are not.
constexpr std::size_t kHugePagesFrom = 64 << 20;

// A reserved block smaller than this is made resident at once.
constexpr std::size_t kPopulateBelow = 4 << 20;

// How far ahead the pages are made resident at a time, in small pages: few enough that it takes
// about as long as cutting a slice of lines.
constexpr std::size_t kPopulateAhead = 256 << 10;

}  // namespace

Lines::Lines(Lines&& other) noexcept
    : block_(std::move(other.block_)),
      used_(std::exchange(other.used_, 0)),
      ends_(std::move(other.ends_)),
      huge_pages_advised_(std::exchange(other.huge_pages_advised_, false)),
      populated_(std::exchange(other.populated_, 0)) {
  other.ends_.clear();
}

Lines& Lines::operator=(Lines&& other) noexcept {
  Lines gone(std::move(*this));
  block_ = std::move(other.block_);
  used_ = std::exchange(other.used_, 0);
  ends_ = std::move(other.ends_);
  other.ends_.clear();
  huge_pages_advised_ = std::exchange(other.huge_pages_advised_, false);
  populated_ = std::exchange(other.populated_, 0);
  return *this;
}

Lines::~Lines() = default;

void Lines::grow_to(std::size_t bytes) {
  if (!block_.grow_to(bytes)) throw std::bad_alloc();
  // Only advice: where huge pages are off, small pages do the same job. The advice covers the
  // whole block, and is given again at each growth, so that it follows the last appender's need.
  if (small_pages_) {
    block_.use_small_pages();
    huge_pages_advised_ = false;
  } else if (block_.size() >= kHugePagesFrom) {
    block_.use_huge_pages();
    huge_pages_advised_ = true;
  }
}

void Lines::append(std::string_view line) {
  const std::size_t capacity = block_.size();
  if (line.size() > capacity - used_) {
    if (line.size() > SIZE_MAX / 2 - used_) throw std::bad_alloc();
    grow_to(std::max({used_ + line.size(), 2 * capacity, kFirstBlock}));
  }
  // In small pages, the pages ahead are made resident a stretch at a time rather than a fault
  // per page.
  if (small_pages_ && used_ + line.size() > populated_) {
    populated_ = std::max(populated_, used_);
    block_.populate(populated_, used_ + line.size() - populated_ + kPopulateAhead);
    populated_ = std::min(used_ + line.size() + kPopulateAhead, block_.size());
  }
  // The end goes in first: if that allocation fails, nothing has changed but spare room.
  ends_.push_back(used_ + line.size());
  if (!line.empty()) std::memcpy(block_.data() + used_, line.data(), line.size());
  used_ += line.size();
}

void Lines::clear() noexcept {
  used_ = 0;
  ends_.clear();
}

void Lines::reserve(size_type lines, size_type bytes) {
  ends_.reserve(lines);
  if (bytes <= block_.size()) return;
  grow_to(bytes);
  // A small block is made resident in one call rather than a fault per page. A large one
  // becomes resident only as it fills, so a host that gives its source back as it appends
  // never holds both whole. Kernels without the advice fault the pages in as they are filled.
  if (block_.size() < kPopulateBelow) block_.populate_from(used_);
}

}  // namespace scrivel
