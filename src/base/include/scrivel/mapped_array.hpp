// SPDX-License-Identifier: MIT
// An array of plain values in a growing mapping: it grows by moving pages, never by copying what
// it holds, so adding to it takes no time that grows with its size.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

#include "scrivel/growing_mapping.hpp"

namespace scrivel {

template <class T>
requires std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>
class MappedArray {
 public:
  MappedArray() noexcept = default;
  MappedArray(MappedArray&& other) noexcept
      : mapping_(std::move(other.mapping_)), size_(std::exchange(other.size_, 0)) {}
  MappedArray& operator=(MappedArray&& other) noexcept {
    mapping_ = std::move(other.mapping_);
    size_ = std::exchange(other.size_, 0);
    return *this;
  }

  std::size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  // The values that fit before it grows again.
  std::size_t capacity() const noexcept { return mapping_.size() / sizeof(T); }
  const T* data() const noexcept { return reinterpret_cast<const T*>(mapping_.data()); }
  T* data() noexcept { return reinterpret_cast<T*>(mapping_.data()); }

  const T& operator[](std::size_t index) const noexcept { return data()[index]; }
  T& operator[](std::size_t index) noexcept { return data()[index]; }
  const T& back() const noexcept { return data()[size_ - 1]; }
  T& back() noexcept { return data()[size_ - 1]; }
  const T* begin() const noexcept { return data(); }
  const T* end() const noexcept { return data() + size_; }

  // On std::bad_alloc nothing changes.
  void push_back(const T& value) {
    if (size_ == capacity()) reserve(std::max(2 * size_, kFirstBytes / sizeof(T)));
    new (data() + size_) T(value);
    ++size_;
  }
  // Room for `count` values in all; on std::bad_alloc nothing changes.
  void reserve(std::size_t count) {
    if (count <= capacity()) return;
    if (count > SIZE_MAX / sizeof(T) || !mapping_.grow_to(count * sizeof(T))) {
      throw std::bad_alloc();
    }
  }
  // Forgets every value and keeps the storage.
  void clear() noexcept { size_ = 0; }

 private:
  // One page of values to start with.
  static constexpr std::size_t kFirstBytes = 4096;

  GrowingMapping mapping_;
  std::size_t size_ = 0;
};

}  // namespace scrivel
