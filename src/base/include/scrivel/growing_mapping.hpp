// SPDX-License-Identifier: MIT
// A block of memory that grows in place: the storage behind the pager's line store and the
// viewer's collected output.
#pragma once

#include <cstddef>

#include "scrivel/error.hpp"

namespace scrivel {

// A private anonymous mapping. Growing it with mremap moves pages instead of copying bytes, so
// holding n bytes never needs room for more than n at once; pages never written are never
// backed; and the whole pages at the front can go back to the system while the rest is in use.
class GrowingMapping {
 public:
  GrowingMapping() noexcept = default;
  GrowingMapping(GrowingMapping&& other) noexcept;
  GrowingMapping& operator=(GrowingMapping&& other) noexcept;
  ~GrowingMapping();

  char* data() const noexcept { return base_; }
  // Its length in bytes, whole pages; 0 before the first growth.
  std::size_t size() const noexcept { return size_; }

  // At least `bytes` long, rounded up to whole pages, with what it held kept. Fails with the
  // system's error, ENOMEM when no more memory can be mapped.
  Status grow_to(std::size_t bytes);
  // Gives back the whole pages before `offset`; touched again, they read as zeros.
  void release_before(std::size_t offset) noexcept;
  // Advice only: huge pages for the whole mapping, and the part from `offset` on made resident
  // now rather than a fault per page. Where the kernel ignores it, nothing changes.
  void use_huge_pages() noexcept;
  // Advice only: small pages from now on, so that no one fault fills more than a page.
  void use_small_pages() noexcept;
  void populate_from(std::size_t offset) noexcept;
  // The same for the pages of [offset, offset + bytes) only.
  void populate(std::size_t offset, std::size_t bytes) noexcept;

 private:
  char* base_ = nullptr;
  std::size_t size_ = 0;
  std::size_t released_ = 0;
};

}  // namespace scrivel
