// SPDX-License-Identifier: MIT
// The pager's store of content lines: the bytes of every line in one block, an end per line.
#pragma once

#include <algorithm>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>
#include <utility>
#include <vector>

#include "scrivel/growing_mapping.hpp"
#include "scrivel/mapped_array.hpp"

namespace scrivel {

namespace detail {

// Where each line of a store ends, in four bytes a line: the low 32 bits of every end, and the
// lines at which the high bits go up (never, below 4 GiB of text). The ends never go down. The
// low bits grow in place, so that adding an end never copies the ones before it.
class LineEnds {
 public:
  std::size_t size() const noexcept { return low_.size(); }
  bool empty() const noexcept { return low_.empty(); }
  std::uint64_t operator[](std::size_t index) const noexcept {
    std::uint64_t high = 0;
    if (!raised_at_.empty() && index >= raised_at_.front()) {
      high = static_cast<std::uint64_t>(
          std::upper_bound(raised_at_.begin(), raised_at_.end(), index) - raised_at_.begin());
    }
    return high << 32 | low_[index];
  }
  // Adds the end of the next line, at or past the last one. On std::bad_alloc nothing changes:
  // the room is made before anything is added.
  void push_back(std::uint64_t end) {
    const std::uint64_t last = low_.empty() ? 0 : (*this)[low_.size() - 1];
    const std::uint64_t raises = (end >> 32) - (last >> 32);
    if (raises > 0) raised_at_.reserve(raised_at_.size() + raises);
    low_.push_back(static_cast<std::uint32_t>(end));
    raised_at_.insert(raised_at_.end(), raises, low_.size() - 1);
  }
  void clear() noexcept {
    low_.clear();
    raised_at_.clear();
  }
  void reserve(std::size_t lines) { low_.reserve(lines); }

 private:
  MappedArray<std::uint32_t> low_;
  // For each time the high bits go up by one, the line whose end is the first so raised.
  std::vector<std::size_t> raised_at_;
};

struct LinesInLoop;

}  // namespace detail

// An ordered list of owned lines. Each line is a copy of the text it was given, never looked
// inside; indexing and iteration give views into the store, valid until the next change.
// Adding a line copies its bytes into the block and allocates nothing per line.
class Lines {
 public:
  class iterator;
  using const_iterator = iterator;
  using value_type = std::string_view;
  using size_type = std::size_t;

  Lines() noexcept = default;
  Lines(Lines&& other) noexcept;
  Lines& operator=(Lines&& other) noexcept;
  ~Lines();

  size_type size() const noexcept { return ends_.size(); }
  bool empty() const noexcept { return ends_.empty(); }
  // Line `index`, for an index below size().
  std::string_view operator[](size_type index) const noexcept {
    const std::size_t begin = index == 0 ? 0 : ends_[index - 1];
    return {block_.data() + begin, ends_[index] - begin};
  }
  iterator begin() const noexcept;
  iterator end() const noexcept;

  // Adds a copy of `line`, taken whole, at the end. On std::bad_alloc the store is left as it was.
  void append(std::string_view line);
  // Removes every line and keeps the storage, so refilling as much allocates nothing.
  void clear() noexcept;
  // Makes room for `lines` lines of `bytes` bytes in all, for a host that knows what is coming.
  void reserve(size_type lines, size_type bytes);

 private:
  friend struct detail::LinesInLoop;
  void grow_to(std::size_t bytes);

  GrowingMapping block_;
  std::size_t used_ = 0;
  detail::LineEnds ends_;  // one past the last byte of each line
  // While the pager's loop appends between keys: the block grows in small pages, so that no
  // append waits for a huge page to be filled.
  bool small_pages_ = false;
  bool huge_pages_advised_ = false;
  std::size_t populated_ = 0;  // in small pages, the block is resident up to here
};

// Steps through the lines by index; reading it gives the line's view.
class Lines::iterator {
 public:
  using iterator_concept = std::random_access_iterator_tag;
  using iterator_category = std::input_iterator_tag;  // it reads views, not references
  using value_type = std::string_view;
  using difference_type = std::ptrdiff_t;
  using reference = std::string_view;
  using pointer = void;

  iterator() noexcept = default;

  std::string_view operator*() const noexcept { return (*lines_)[index_]; }
  std::string_view operator[](difference_type n) const noexcept {
    return (*lines_)[static_cast<std::size_t>(static_cast<difference_type>(index_) + n)];
  }
  iterator& operator++() noexcept { return *this += 1; }
  iterator operator++(int) noexcept { return std::exchange(*this, *this + 1); }
  iterator& operator--() noexcept { return *this -= 1; }
  iterator operator--(int) noexcept { return std::exchange(*this, *this - 1); }
  iterator& operator+=(difference_type n) noexcept {
    index_ = static_cast<std::size_t>(static_cast<difference_type>(index_) + n);
    return *this;
  }
  iterator& operator-=(difference_type n) noexcept { return *this += -n; }
  friend iterator operator+(iterator it, difference_type n) noexcept { return it += n; }
  friend iterator operator+(difference_type n, iterator it) noexcept { return it += n; }
  friend iterator operator-(iterator it, difference_type n) noexcept { return it -= n; }
  friend difference_type operator-(const iterator& a, const iterator& b) noexcept {
    return static_cast<difference_type>(a.index_) - static_cast<difference_type>(b.index_);
  }
  friend bool operator==(const iterator& a, const iterator& b) noexcept {
    return a.index_ == b.index_;
  }
  friend std::strong_ordering operator<=>(const iterator& a, const iterator& b) noexcept {
    return a.index_ <=> b.index_;
  }

 private:
  friend class Lines;
  iterator(const Lines* lines, std::size_t index) noexcept : lines_(lines), index_(index) {}

  const Lines* lines_ = nullptr;
  std::size_t index_ = 0;
};

inline Lines::iterator Lines::begin() const noexcept {
  return {this, 0};
}
inline Lines::iterator Lines::end() const noexcept {
  return {this, size()};
}

}  // namespace scrivel
