// The line store's block: grown with realloc, which moves a large block by remapping its pages
// instead of copying them.
#include "scrivel/line_store.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace scrivel {
namespace {

// The first block holds a screenful or two of typical lines.
constexpr std::size_t kFirstBlock = 16 * 1024;

}  // namespace

void Lines::Free::operator()(char* block) const noexcept {
  std::free(block);
}

void Lines::grow_to(std::size_t bytes) {
  char* grown = nullptr;
  if (used_ == 0) {
    // Nothing to keep: let the old block go first, so the two never need room together.
    bytes_.reset();
    capacity_ = 0;
    grown = static_cast<char*>(std::malloc(bytes));
  } else {
    grown = static_cast<char*>(std::realloc(bytes_.get(), bytes));
  }
  if (grown == nullptr) throw std::bad_alloc();
  (void)bytes_.release();
  bytes_.reset(grown);
  capacity_ = bytes;
}

void Lines::append(std::string_view line) {
  if (line.size() > capacity_ - used_) {
    if (line.size() > SIZE_MAX / 2 - used_) throw std::bad_alloc();
    grow_to(std::max({used_ + line.size(), 2 * capacity_, kFirstBlock}));
  }
  if (!line.empty()) std::memcpy(bytes_.get() + used_, line.data(), line.size());
  used_ += line.size();
  ends_.push_back(used_);
}

void Lines::clear() noexcept {
  used_ = 0;
  ends_.clear();
}

void Lines::reserve(size_type lines, size_type bytes) {
  ends_.reserve(lines);
  if (bytes > capacity_) grow_to(bytes);
}

}  // namespace scrivel
